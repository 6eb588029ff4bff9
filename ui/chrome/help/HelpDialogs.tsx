// The shortcut and changelog dialogs, loaded together on first open. They read texts only.
import { useBlockingDialog } from '../../foundation/blockingDialog';
import { AlertTriangle, FolderOpen, HardDrive, Luggage, ShieldCheck, X, type LucideIcon } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { useLanguage } from '../../foundation/language';
import { Z_INDEX } from '../../foundation/zIndex';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import {
  helpDialogWidths,
  SAVE_GUIDE,
  SAVE_TAB_LABEL,
  SHORTCUT_COLUMNS,
  SHORTCUT_NOTE,
  versionHeading,
  type ShortcutTab,
  type ShortcutKey,
  type ShortcutRowData,
} from './helpContent';

export const SHORTCUT_MODAL_TEST_ID = 'shortcut-modal';
export const CHANGELOG_MODAL_TEST_ID = 'changelog-modal';

interface FrameProps {
  isLight: boolean;
  width: number;
  testId: string;
  header: ReactNode;
  /** Changes whenever the body's content changes, so it fades in again. */
  contentKey: string;
  onClose(): void;
  children: ReactNode;
}

function HelpDialogFrame({ isLight, width, testId, header, contentKey, onClose, children }: FrameProps) {
  const line = isLight ? 'rgba(0,0,0,0.06)' : 'rgba(255,255,255,0.06)';
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(onClose);
  return (
    <div
      ref={blockingRef}
      className="zelk-help-backdrop fixed inset-0 flex items-center justify-center"
      style={{ background: 'rgba(0,0,0,0.4)', backdropFilter: 'blur(2px)', zIndex: Z_INDEX.infoDialog }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={onClose}
    >
      <div
        role="dialog"
        aria-modal="true"
        data-testid={testId}
        className="flex flex-col overflow-hidden border shadow-2xl"
        style={{
          width,
          maxWidth: '96vw',
          height: 'min(620px, 84vh)',
          maxHeight: '84vh',
          borderRadius: 16,
          background: isLight ? '#ffffff' : '#1c1c1e',
          borderColor: line,
          color: isLight ? '#1a1a1a' : '#eee',
        }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex items-center justify-between gap-3 border-b px-5 py-4" style={{ borderColor: line }}>
          {header}
          <button
            type="button"
            aria-label="close"
            onClick={onClose}
            className={`rounded-md p-1 ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
          >
            <X size={14} aria-hidden />
          </button>
        </div>
        <div key={contentKey} className="settings-scroll-area zelk-help-body flex-1 overflow-y-auto p-5">
          {children}
        </div>
      </div>
    </div>
  );
}

export interface SaveGuideProps {
  isLight: boolean;
  isDesktop: boolean;
}

const STEP_ICONS: readonly LucideIcon[] = [HardDrive, FolderOpen, ShieldCheck];

export function SaveGuide({ isLight, isDesktop }: SaveGuideProps) {
  const guide = SAVE_GUIDE[isDesktop ? 'desktop' : 'browser'];
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  return (
    <div className="flex flex-col gap-4">
      <div
        className="flex items-center justify-between gap-4 rounded-2xl p-5"
        style={{
          background: isLight
            ? 'linear-gradient(135deg, rgba(14,165,233,0.12), rgba(16,185,129,0.12))'
            : 'linear-gradient(135deg, rgba(14,165,233,0.18), rgba(16,185,129,0.18))',
        }}
      >
        <div className="flex flex-col gap-1.5">
          <h3 className="text-lg font-semibold">{guide.title}</h3>
          <p className={`text-[13px] ${muted}`}>{guide.subtitle}</p>
        </div>
        <Luggage size={48} aria-hidden className="shrink-0 opacity-70" />
      </div>
      <ol className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        {guide.steps.map((step, index) => {
          const Icon = STEP_ICONS[index];
          return (
            <li
              key={step.title}
              className={`flex flex-col gap-2 rounded-xl border p-4 ${isLight ? 'border-black/5' : 'border-white/5'}`}
            >
              <Icon size={18} aria-hidden className="opacity-70" />
              <span className="text-sm font-semibold">{`${index + 1}. ${step.title}`}</span>
              <span className={`text-xs ${muted}`}>{step.detail}</span>
            </li>
          );
        })}
      </ol>
      <p className="flex items-start gap-2 rounded-xl bg-amber-500/10 p-3 text-xs text-amber-600">
        <AlertTriangle size={14} aria-hidden className="mt-0.5 shrink-0" />
        {guide.notice}
      </p>
    </div>
  );
}

function KeyCap({ value, isLight }: { value: string; isLight: boolean }) {
  return (
    <kbd
      className={`inline-flex h-7 min-w-7 items-center justify-center rounded-md border px-1.5 font-sans text-xs ${
        isLight ? 'border-black/10 bg-black/[0.03]' : 'border-white/15 bg-white/5'
      }`}
    >
      {value}
    </kbd>
  );
}

function GestureHint({ value, isLight }: { value: string; isLight: boolean }) {
  return <span className={`text-xs ${isLight ? 'text-neutral-500' : 'text-neutral-400'}`}>{value}</span>;
}

function ShortcutRow({ row, isLight }: { row: ShortcutRowData; isLight: boolean }) {
  const { t } = useLanguage();
  return (
    <div className="flex items-center justify-between gap-3 py-1.5">
      <span className="text-sm font-medium">{typeof row.label === 'string' ? t(row.label) : row.label.literal}</span>
      <span className="flex items-center gap-2">
        {row.keys.map((key: ShortcutKey, index) =>
          'cap' in key ? (
            <KeyCap key={index} value={key.cap} isLight={isLight} />
          ) : (
            <GestureHint key={index} value={key.hint} isLight={isLight} />
          ),
        )}
      </span>
    </div>
  );
}

function ShortcutList({ isLight }: { isLight: boolean }) {
  const { t } = useLanguage();
  return (
    <div className="flex flex-col gap-4">
      <p className={`text-xs ${isLight ? 'text-neutral-500' : 'text-neutral-400'}`}>{SHORTCUT_NOTE}</p>
      <div className="grid grid-cols-2 gap-8">
        {SHORTCUT_COLUMNS.map((column, index) => (
          <div key={index} className="flex flex-col gap-5">
            {column.map((section) => (
              <section key={section.title}>
                <h3 className="mb-2 text-[15px] font-semibold">{t(section.title)}</h3>
                {section.rows.map((row, rowIndex) => (
                  <ShortcutRow key={rowIndex} row={row} isLight={isLight} />
                ))}
              </section>
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}

export interface ShortcutModalProps {
  isOpen: boolean;
  onClose(): void;
  canvasTheme: 'light' | 'dark' | string;
  modalWidth?: number;
  isDesktop?: boolean;
  /** The tab it opens on; the save guide unless the opener asks for the list. */
  initialTab?: ShortcutTab;
}

export function ShortcutModal(props: ShortcutModalProps) {
  if (!props.isOpen) return null;
  // mounted afresh on every open, so it starts on its initial tab every time
  return <OpenShortcutModal {...props} />;
}

function OpenShortcutModal({
  onClose,
  canvasTheme,
  modalWidth,
  isDesktop = false,
  initialTab = 'save',
}: ShortcutModalProps) {
  const { t } = useLanguage();
  const [tab, setTab] = useState<ShortcutTab>(initialTab);
  const isLight = canvasTheme === 'light';
  const tabs: ReadonlyArray<{ id: ShortcutTab; label: string }> = [
    { id: 'save', label: SAVE_TAB_LABEL },
    { id: 'shortcuts', label: t('shortcuts') },
  ];
  return (
    <HelpDialogFrame
      isLight={isLight}
      width={helpDialogWidths(modalWidth).shortcut}
      testId={SHORTCUT_MODAL_TEST_ID}
      contentKey={tab}
      onClose={onClose}
      header={
        <div role="tablist" className={`flex gap-1 rounded-xl p-1 ${isLight ? 'bg-black/5' : 'bg-white/5'}`}>
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              onClick={() => setTab(entry.id)}
              className={`rounded-lg px-3 py-1.5 text-[13px] ${
                tab === entry.id ? (isLight ? 'bg-white shadow' : 'bg-white/15 shadow') : 'opacity-60'
              }`}
            >
              {entry.label}
            </button>
          ))}
        </div>
      }
    >
      {tab === 'save' ? <SaveGuide isLight={isLight} isDesktop={isDesktop} /> : <ShortcutList isLight={isLight} />}
    </HelpDialogFrame>
  );
}

export interface ChangelogModalProps {
  isOpen: boolean;
  onClose(): void;
  canvasTheme: 'light' | 'dark' | string;
  modalWidth?: number;
  appVersion: string;
}

export function ChangelogModal({ isOpen, onClose, canvasTheme, modalWidth, appVersion }: ChangelogModalProps) {
  const { t } = useLanguage();
  if (!isOpen) return null;
  const isLight = canvasTheme === 'light';
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  const entries = (items: readonly string[]) => (
    <ul className="text-[13px] leading-[2]">
      {items.map((item) => (
        <li key={item}>{`✅ ${item}`}</li>
      ))}
    </ul>
  );
  return (
    <HelpDialogFrame
      isLight={isLight}
      width={helpDialogWidths(modalWidth).changelog}
      testId={CHANGELOG_MODAL_TEST_ID}
      contentKey="changelog"
      onClose={onClose}
      header={<h2 className="text-[15px] font-semibold">{t('changelog')}</h2>}
    >
      <section>
        <h3 className="mb-2 text-[18px] font-semibold">{versionHeading(t('v27Title'), appVersion)}</h3>
        {entries(t('v27Items'))}
      </section>
      <div className={`my-5 h-px ${isLight ? 'bg-black/5' : 'bg-white/5'}`} />
      <section className={muted}>
        <h3 className="mb-2 text-[18px] font-semibold">{t('v26Title')}</h3>
        {entries(t('v26Items'))}
      </section>
    </HelpDialogFrame>
  );
}
