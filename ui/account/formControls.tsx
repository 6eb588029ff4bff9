// Small controls shared by the account cards.
import type { KeyboardEvent, ReactNode } from 'react';

export const ERROR_COLOR = '#fda4af';
export const CARD_BACKGROUND = '#111113';

export interface TextFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  type?: 'text' | 'password';
  autoComplete?: string;
  inputMode?: 'numeric' | 'text' | 'email';
  maxLength?: number;
  onEnter?: () => void;
  label?: string;
}

export function TextField({
  value,
  onChange,
  placeholder,
  type = 'text',
  autoComplete,
  inputMode,
  maxLength,
  onEnter,
  label,
}: TextFieldProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && onEnter && !event.nativeEvent.isComposing) {
      event.preventDefault();
      onEnter();
    }
  };
  return (
    <input
      type={type}
      value={value}
      placeholder={placeholder}
      aria-label={label ?? placeholder}
      autoComplete={autoComplete}
      inputMode={inputMode}
      maxLength={maxLength}
      onChange={(event) => onChange(event.target.value)}
      onKeyDown={onKeyDown}
      className="h-10 w-full rounded-lg border border-white/10 bg-white/5 px-3 text-sm text-neutral-100 outline-none placeholder:text-neutral-500 focus:border-sky-400/60"
    />
  );
}

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p role="alert" className="text-xs leading-5" style={{ color: ERROR_COLOR }}>
      {text}
    </p>
  );
}

export function InfoLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p
      role="status"
      className="rounded-lg border border-sky-300/30 bg-sky-400/10 px-3 py-2 text-xs leading-5 text-sky-100"
    >
      {text}
    </p>
  );
}

export function PrimaryButton({
  children,
  onClick,
  disabled,
  testId,
  submitsForm,
}: {
  children: ReactNode;
  onClick?: () => void;
  disabled?: boolean;
  testId?: string;
  /** The form's submit button: Enter in its fields presses it too. */
  submitsForm?: boolean;
}) {
  return (
    <button
      type={submitsForm ? 'submit' : 'button'}
      data-testid={testId}
      onClick={onClick}
      disabled={disabled}
      className="h-10 w-full rounded-lg bg-sky-500 text-sm font-medium text-white hover:bg-sky-400 disabled:cursor-not-allowed disabled:opacity-60"
    >
      {children}
    </button>
  );
}

export function SecondaryButton({
  children,
  onClick,
  disabled,
}: {
  children: ReactNode;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="h-10 w-full rounded-lg border border-white/15 text-sm text-neutral-200 hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-60"
    >
      {children}
    </button>
  );
}
