// Build settings of the cloud client. Both are fixed when the interface is built; nothing in the
// interface can change them.

/** The cloud service's base address without surrounding blanks or trailing slashes; "" means same origin. */
export function getCloudApiBaseUrl(): string {
  const configured = import.meta.env.VITE_ZELK_CLOUD_BASE_URL;
  return typeof configured === 'string' ? configured.trim().replace(/\/+$/, '') : '';
}

/** The full address of a service path. */
export function cloudUrl(path: string): string {
  const normalized = path.startsWith('/') ? path : `/${path}`;
  return `${getCloudApiBaseUrl()}${normalized}`;
}

/**
 * Development session login: only in a development build that also asks for it explicitly, so a
 * release build never talks to `/api/auth/dev-session`.
 */
export function isDevelopmentSessionLoginEnabled(): boolean {
  return import.meta.env.DEV === true && import.meta.env.VITE_ZELK_DEV_SESSION === '1';
}
