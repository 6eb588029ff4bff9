// Which service paths bill the account. Only these carry an operation id and refresh the balance.

const BILLABLE_PATHS = new Set([
  '/api/ai/chat/completions',
  '/api/ai/images/generations',
  '/api/ai/images/edits',
  '/api/ai/audio/speech',
  '/api/ai/voice-clone',
  '/api/ai/suno/submit/music',
  '/api/ai/videos/generations',
]);

const BILLABLE_PREFIXES = ['/api/ai/suno/fetch/', '/api/ai/videos/'];

export function isBillableCloudPath(path: string): boolean {
  return BILLABLE_PATHS.has(path) || BILLABLE_PREFIXES.some((prefix) => path.startsWith(prefix));
}
