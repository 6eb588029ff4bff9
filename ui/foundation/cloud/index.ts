// The cloud service client: settings, the request wrapper, its error type, credit events, the
// stored session and the account calls.
export { cloudUrl, getCloudApiBaseUrl, isDevelopmentSessionLoginEnabled } from './settings';
export { isBillableCloudPath } from './billing';
export { CloudApiError, CLOUD_ERROR_CODES, isCloudApiError, readCloudError } from './errors';
export {
  buildCloudAuthHeaders,
  buildCloudRequestHeaders,
  createOperationId,
  hasCloudToken,
  REQUEST_ID_HEADER,
  type CloudRequestOptions,
} from './headers';
export { cloudRequest, DEFAULT_CLOUD_LABEL } from './request';
export { emitStarCharge, emitStarRefund, type StarChargeDetail } from './starEvents';
export {
  clearCloudCredentials,
  readCachedAccountSession,
  storeAccountSession,
  toAccountSession,
  tryDevelopmentSession,
  validateCloudSession,
  type AccountSession,
  type AccountUser,
  type SessionAnswer,
  type SessionCheckResult,
} from './session';
export {
  changePassword,
  clampStarTransactionLimit,
  completePasswordReset,
  createDevSession,
  fetchCurrentAccount,
  fetchStarBalance,
  fetchStarTransactions,
  loginAccount,
  registerAccount,
  requestPasswordReset,
  uploadCloudAsset,
  type StarTransaction,
} from './account';
