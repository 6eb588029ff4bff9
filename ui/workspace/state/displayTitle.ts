// The window and document title: "Zelk", the version and the release channel.
import { PRODUCT_VERSION } from '../../foundation/product';

/** The channel this build belongs to: "release", "dev", or a pre-release such as "beta.2" or "rc.1.dev". */
export const RELEASE_CHANNEL: string = 'release';

export const getAppVersion = (): string => `v${PRODUCT_VERSION.replace(/^v/, '')}`;

const PRE_RELEASE = /^(alpha|beta|rc)\.(\d+)(\.dev)?$/;

export function channelSuffix(channel: string): string {
  if (channel === 'dev') return ' Dev';
  const match = PRE_RELEASE.exec(channel);
  if (!match) return '';
  return ` ${match[1].toUpperCase()} ${match[2]}${match[3] ? ' Dev' : ''}`;
}

export function displayTitleFor(version: string, channel: string): string {
  return `Zelk ${version.replace(/^v/, '')}${channelSuffix(channel)}`;
}

export const getDisplayTitle = (): string => displayTitleFor(getAppVersion(), RELEASE_CHANNEL);
