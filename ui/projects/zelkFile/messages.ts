// Every failure text of saving, opening and restoring `.zelk` files, in one table.
import { formatSizeLimit, MAX_ARCHIVE_ASSETS, MAX_PROJECT_FILE_ASSET_BYTES, MAX_PROJECT_FILE_BYTES } from './limits';

const assetBytes = formatSizeLimit(MAX_PROJECT_FILE_ASSET_BYTES);
const fileBytes = formatSizeLimit(MAX_PROJECT_FILE_BYTES);

export const PROJECT_FILE_MESSAGES = {
  unreadableAsset: (name: string) => `无法读取工程素材“${name}”。请确认素材仍可打开后再保存工程。`,
  browserAssetTooLarge: (name: string) => `素材“${name}”超过工程文件上限（${assetBytes}）`,
  remoteAssetTooLarge: () => `远程素材超过工程文件上限（${assetBytes}）`,
  assetTotalTooLargeToSave: () => `工程素材总量超过 ${assetBytes}，请先移除超大视频或拆分工程后再保存。`,
  documentTooLarge: () => `工程文件超过 ${fileBytes}，请先移除超大素材或拆分工程。`,
  tooManyAssetsToSave: () => `工程素材超过 ${MAX_ARCHIVE_ASSETS} 个，请拆分工程后再保存`,
  manifestTooLarge: () => '工程画布数据过大，无法安全保存',
  legacyFileTooLarge: () => `旧版工程文件超过 ${fileBytes}，无法安全打开`,
  localAssetsDesktopOnly: () => '本地素材读取仅在桌面客户端中可用',

  documentNotJson: () => '工程文件已损坏或不是有效的 .zelk 文件',
  documentInvalid: () => '不是有效的 ZelkAI 工程文件',
  documentMissingGraph: () => '工程文件缺少画布节点或连线数据',
  documentMissingName: () => '工程文件缺少工程名称',
  documentBadAssetId: () => '工程文件包含重复或无效的素材编号',
  assetIncomplete: (id: string) => `工程素材“${id}”的数据不完整`,
  documentAssetTotalTooLarge: () => `工程素材总量超过 ${assetBytes}，无法安全打开`,
  documentMissingAssets: (count: number) => `工程文件缺少 ${count} 个素材，无法完整恢复`,

  archiveIncomplete: () => '工程归档已损坏或不完整',
  archiveInvalid: () => '不是有效的 ZelkAI 工程归档',
  archiveHeaderDamaged: () => '工程归档头已损坏',
  archiveManifestSize: () => '工程归档清单大小异常',
  archiveManifestIncomplete: () => '工程归档清单不完整',
  archiveManifestDamaged: () => '工程归档清单已损坏',
  archiveMissingGraph: () => '工程归档缺少画布节点或连线数据',
  archiveMissingName: () => '工程归档缺少工程名称',
  archiveTooManyAssets: () => `工程素材超过 ${MAX_ARCHIVE_ASSETS} 个，无法安全打开`,
  archiveBadAssetId: () => '工程归档包含重复或无效的素材编号',
  archiveSizeOutOfRange: () => '工程素材大小超出安全范围',
  archiveMissingAssets: (count: number) => `工程归档缺少 ${count} 个素材，无法完整恢复`,
  archiveSizeMismatch: () => '工程归档素材大小与清单不一致',
  archiveMissingAsset: (id: string) => `工程归档缺少素材“${id}”`,

  restoreAssetFailed: (name: string) => `无法恢复工程素材“${name}”`,
  restoreUnknownReference: () => '工程文件存在无法恢复的素材引用',
} as const;

export type ProjectFileErrorCode = keyof typeof PROJECT_FILE_MESSAGES;

/** A failure of this subsystem's `.zelk` handling; the message is shown to the user unchanged. */
export class ProjectFileError extends Error {
  readonly code: ProjectFileErrorCode;
  constructor(code: ProjectFileErrorCode, message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = 'ProjectFileError';
    this.code = code;
  }
}

type MessageArgs<C extends ProjectFileErrorCode> = Parameters<(typeof PROJECT_FILE_MESSAGES)[C]>;

export function projectFileError<C extends ProjectFileErrorCode>(code: C, ...args: MessageArgs<C>): ProjectFileError {
  const format = PROJECT_FILE_MESSAGES[code] as (...values: MessageArgs<C>) => string;
  return new ProjectFileError(code, format(...args));
}
