// The shared transport of the generation clients: relay fetch, time limits, error texts and retries.
export * from './relayFetch';
export * from './errors';
export * from './capacity';
export * from './requests';
