// How a user action is run where its failure must reach the user: awaited, and on failure logged
// under its label, shown as a toast (unless suppressed) and answered with null. The root provides it.

export interface RunGuardedOptions {
  onError?: (error: unknown) => void;
  suppressToast?: boolean;
  errorMessage?: string;
}

export type RunGuarded = <T>(
  label: string,
  action: () => Promise<T> | T,
  options?: RunGuardedOptions,
) => Promise<T | null>;
