// A time range of a video node's content becomes a new MP4 clip in the project's media folder,
// cut by the host's `trim_video`. Sources that are not yet project videos are copied in first and
// the copy is removed once the host is done with it.
import { timestampId } from '../foundation/ids';
import { readMediaBytes, isSafeProjectAssetReference } from '../media/mediaBytes';
import { ASSET_PROTOCOL_PREFIX, isAbsoluteLocalPath, resolveNodeContent } from '../media/mediaReferences';
import { storeProjectAsset, storeProjectAssetFromPath } from '../projects/projectFiles';
import { StorageContentError } from '../projects/storageErrors';
import { getStorageTargetInfo, resolveProjectDirectory } from '../projects/storageLocation';
import { isProjectFolderId } from '../projects/storagePaths';
import { invoke, isDesktopShell, serviceCommand } from '../shell';
import { MIN_CLIP_SECONDS } from './trimTimeline';
import type { TrimmedClip } from '../canvas/graph/videoClip';

export const TRIM_MESSAGES = {
  desktopOnly: '视频裁剪当前仅支持桌面客户端',
  noContent: '当前视频没有可裁剪内容',
  tooShort: '请至少保留 0.1 秒的视频片段',
  folderNotReady: '当前项目目录尚未准备好',
  sourceUnreadable: '无法读取源视频',
  sourceEmpty: '源视频内容为空',
  invalidAssetPath: '不是有效的项目素材路径',
} as const;

export const PROJECT_VIDEO_FOLDER = 'assets/videos/';
export const CLIP_FILE_PREFIX = 'video_clip_';
export const TRIM_SOURCE_PREFIX = 'video_trim_source_';
const NAME_SUFFIX_LENGTH = 6;
const CLIP_MIME_TYPE = 'video/mp4';

interface TrimVideoAnswer {
  outputPath: string;
  sizeBytes: number;
  strategy: string;
}

/** The folder without trailing separators, one "/", the path without leading separators. */
export function joinFolderPath(folder: string, relativePath: string): string {
  return `${folder.replace(/[/\\]+$/, '')}/${relativePath.replace(/^[/\\]+/, '')}`;
}

/** The local file behind an absolute path or an asset-protocol address; null for other forms. */
function localFilePath(content: string): string | null {
  if (!content.startsWith(ASSET_PROTOCOL_PREFIX)) return isAbsoluteLocalPath(content) ? content : null;
  try {
    return decodeURIComponent(content.slice(ASSET_PROTOCOL_PREFIX.length).split(/[?#]/)[0]);
  } catch {
    return null;
  }
}

async function removeProjectFile(projectId: string, relativePath: string): Promise<void> {
  const folder = resolveProjectDirectory(projectId);
  if (folder === null) return;
  // nothing refers to the copy; a leftover file is only wasted space
  await invoke(serviceCommand('fs', 'remove'), { path: joinFolderPath(folder, relativePath) }).catch(() => undefined);
}

async function copyBytesIntoProject(projectId: string, content: string, stem: string): Promise<string> {
  const address = resolveNodeContent(projectId, content);
  if (!address) throw new Error(TRIM_MESSAGES.sourceUnreadable);
  const bytes = await readMediaBytes(address, '');
  if (bytes.length === 0) throw new Error(TRIM_MESSAGES.sourceEmpty);
  const stored = await storeProjectAsset(projectId, stem, bytes, CLIP_MIME_TYPE);
  return String(stored);
}

/**
 * A project-relative path under "assets/videos/" naming the source inside the project folder. A
 * project video is used in place; anything else is copied in as "video_trim_source_…mp4" (a local
 * file by the host, other forms through their bytes).
 */
export async function prepareTrimSource(projectId: string, content: string): Promise<string> {
  if (content.startsWith(PROJECT_VIDEO_FOLDER)) {
    if (!isSafeProjectAssetReference(content)) throw new Error(TRIM_MESSAGES.invalidAssetPath);
    return content;
  }
  const stem = timestampId(TRIM_SOURCE_PREFIX, NAME_SUFFIX_LENGTH);
  const path = localFilePath(content);
  if (path !== null) {
    try {
      const copy = await storeProjectAssetFromPath(projectId, stem, path, CLIP_MIME_TYPE);
      if (copy.sizeBytes === 0) {
        await removeProjectFile(projectId, copy.relativePath);
        throw new Error(TRIM_MESSAGES.sourceEmpty);
      }
      return copy.relativePath;
    } catch (error) {
      // the host would not copy that file (outside its file scope): its bytes may still be readable
      if (!(error instanceof StorageContentError)) throw error;
    }
  }
  return copyBytesIntoProject(projectId, content, stem);
}

export async function trimVideoClip(
  projectId: string,
  content: string,
  startSeconds: number,
  endSeconds: number,
): Promise<TrimmedClip> {
  if (!isDesktopShell()) throw new Error(TRIM_MESSAGES.desktopOnly);
  if (!content) throw new Error(TRIM_MESSAGES.noContent);
  if (!Number.isFinite(startSeconds) || !Number.isFinite(endSeconds) || endSeconds - startSeconds < MIN_CLIP_SECONDS) {
    throw new Error(TRIM_MESSAGES.tooShort);
  }
  await getStorageTargetInfo();
  // the id names the folder the host confines the trim to: it must not climb out of the workspace
  if (!isProjectFolderId(projectId) || resolveProjectDirectory(projectId) === null) {
    throw new Error(TRIM_MESSAGES.folderNotReady);
  }
  const source = await prepareTrimSource(projectId, content);
  const copied = source !== content;
  try {
    // asked again: writing the copy may have moved the run to the app-local workspace
    const folder = resolveProjectDirectory(projectId);
    if (folder === null) throw new Error(TRIM_MESSAGES.folderNotReady);
    const relativePath = `${PROJECT_VIDEO_FOLDER}${timestampId(CLIP_FILE_PREFIX, NAME_SUFFIX_LENGTH)}.mp4`;
    const answer = await invoke<TrimVideoAnswer>('trim_video', {
      projectDir: folder,
      inputPath: joinFolderPath(folder, source),
      outputPath: joinFolderPath(folder, relativePath),
      startSeconds,
      endSeconds,
    });
    return { relativePath, sizeBytes: answer.sizeBytes, strategy: answer.strategy };
  } finally {
    if (copied) await removeProjectFile(projectId, source);
  }
}
