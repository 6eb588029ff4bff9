// Settings of the model routes that are the program's own, not the user's.

/** Domains that `classifyEndpointHost` recognises; the labels it gives for them are fixed. */
export const ENDPOINT_DOMAINS = {
  /** The WeToken relay (label "wetoken"). */
  wetokenRelay: 'wetoken.ai',
  /** The ZiZi relay (label: this domain without its top-level part). */
  ziziRelay: 'zizi.ai',
  /** The maker's domain; the cloud service's API host is one of its subdomains (label "zelkai"). */
  maker: 'zelkai.com',
} as const;
