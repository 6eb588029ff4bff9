// The account menu: the profile header, the project save settings and the app entries. The toolbar
// rail places it (the three style records) and the workspace root wires every callback.
import {
  BookOpen,
  Camera,
  ChevronDown,
  Info,
  Lock,
  LogOut,
  Pencil,
  ScrollText,
  Settings,
  Shield,
  User,
  type LucideIcon,
} from 'lucide-react';
import {
  useLayoutEffect,
  useRef,
  type CSSProperties,
  type Dispatch,
  type ReactNode,
  type RefObject,
  type SetStateAction,
} from 'react';
import { useDraftText } from '../foundation/draftText';
import { TEST_IDS } from '../foundation/testIds';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { committedDisplayName, type AppProfile } from './appProfile';
import { MENU_ROW_TEXTS, PROFILE_TEXTS, SAVE_SETTINGS_TEXTS } from './profileTexts';

export interface ZelkMenuProps {
  popupRef: RefObject<HTMLDivElement | null>;
  avatarInputRef: RefObject<HTMLInputElement | null>;
  isLight: boolean;
  shellStyle: CSSProperties;
  contentStyle: CSSProperties;
  scrollAreaStyle: CSSProperties;
  /** Receives the height the menu's entries need, so that it can be placed to show them all. */
  onContentHeight?: (height: number) => void;
  appProfile: AppProfile;
  setAppProfile: Dispatch<SetStateAction<AppProfile>>;
  handleProfileAvatarUpload: (file?: File | null) => unknown;
  isSaveStatusExpanded: boolean;
  setIsSaveStatusExpanded: Dispatch<SetStateAction<boolean>>;
  storagePathLabel: string;
  exportPathLabel: string;
  currentProjectLockEnabled: boolean;
  /** the desktop: portable project folders exist */
  supportsPortableProjectFolder: boolean;
  onReselectSavePath: () => void;
  onOpenSaveFolder: () => void;
  onReselectExportPath: () => void;
  onOpenExportFolder: () => void;
  onExportProject: () => void;
  onImportProject: () => void;
  onExportPortableProjectFolder: () => void;
  onImportPortableProjectFolder: () => void;
  onOpenProjectLock: () => void;
  onOpenAccount: () => void;
  onOpenSettings: () => void;
  onOpenShortcuts: () => void;
  onOpenLogs: () => void;
  onAbout: () => void;
  onLogout: () => void;
  onClose: () => void;
}

function palette(isLight: boolean) {
  return isLight
    ? {
        panel: '#ffffff',
        border: '#0000001a',
        text: '#18181b',
        muted: '#71717a',
        hover: 'hover:bg-black/5',
        soft: '#f4f4f5',
      }
    : {
        panel: '#18181b',
        border: '#ffffff1a',
        text: '#f4f4f5',
        muted: '#a1a1aa',
        hover: 'hover:bg-white/10',
        soft: '#27272a',
      };
}

type Palette = ReturnType<typeof palette>;

function MenuRow({
  icon: Icon,
  label,
  onClick,
  colors,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  colors: Palette;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left text-[13px] ${colors.hover}`}
    >
      <Icon size={15} aria-hidden="true" style={{ color: colors.muted }} />
      {label}
    </button>
  );
}

function SmallButton({ children, onClick, colors }: { children: ReactNode; onClick: () => void; colors: Palette }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`rounded-md border px-2 py-1 text-xs ${colors.hover}`}
      style={{ borderColor: colors.border }}
    >
      {children}
    </button>
  );
}

function DisplayName({
  appProfile,
  setAppProfile,
  colors,
}: Pick<ZelkMenuProps, 'appProfile' | 'setAppProfile'> & { colors: Palette }) {
  const { draft, begin, inputProps } = useDraftText({
    finish: (value) => {
      if (value === null) return;
      const displayName = committedDisplayName(value);
      setAppProfile((profile) => ({ ...profile, displayName }));
    },
  });

  if (draft === null) {
    return (
      <button
        type="button"
        title={PROFILE_TEXTS.editDisplayName}
        onClick={() => begin(appProfile.displayName)}
        className={`flex min-h-6 max-w-full items-center gap-1.5 rounded px-1 text-left text-sm font-semibold ${colors.hover}`}
      >
        <span className="truncate">{appProfile.displayName}</span>
        <Pencil size={12} aria-hidden="true" style={{ color: colors.muted }} />
      </button>
    );
  }
  return (
    <input
      autoFocus
      aria-label={PROFILE_TEXTS.editDisplayName}
      {...inputProps}
      className="w-full rounded border px-1.5 py-0.5 text-sm outline-none"
      style={{ borderColor: colors.border, background: colors.soft, color: colors.text }}
    />
  );
}

type MenuValues = Omit<ZelkMenuProps, 'popupRef' | 'avatarInputRef'>;

function SaveSettings(props: MenuValues & { colors: Palette }) {
  const { colors, supportsPortableProjectFolder: desktop, isSaveStatusExpanded: open } = props;
  const where = desktop ? 'desktop' : 'browser';
  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        aria-expanded={open}
        title={SAVE_SETTINGS_TEXTS.tooltip[where]}
        onClick={() => props.setIsSaveStatusExpanded((expanded) => !expanded)}
        className={`flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left ${colors.hover}`}
      >
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="text-[13px]">{SAVE_SETTINGS_TEXTS.title}</span>
          <span className="text-[11px]" style={{ color: colors.muted }}>
            {SAVE_SETTINGS_TEXTS.subtitle[where]}
          </span>
        </span>
        <ChevronDown
          size={15}
          aria-hidden="true"
          style={{ color: colors.muted, transform: open ? 'rotate(180deg)' : undefined, transition: 'transform 160ms' }}
        />
      </button>
      {open && (
        <div className="flex flex-col gap-2 rounded-lg p-2.5 text-xs" style={{ background: colors.soft }}>
          <p className="font-medium">{SAVE_SETTINGS_TEXTS.heading[where]}</p>
          <p style={{ color: colors.muted }}>{SAVE_SETTINGS_TEXTS.text[where]}</p>
          <div className="flex flex-wrap gap-1.5">
            {desktop ? (
              <>
                <SmallButton colors={colors} onClick={props.onExportPortableProjectFolder}>
                  {SAVE_SETTINGS_TEXTS.exportPortableFolder}
                </SmallButton>
                <SmallButton colors={colors} onClick={props.onImportPortableProjectFolder}>
                  {SAVE_SETTINGS_TEXTS.importPortableFolder}
                </SmallButton>
                <SmallButton colors={colors} onClick={props.onExportProject}>
                  {SAVE_SETTINGS_TEXTS.exportCompactZelk}
                </SmallButton>
              </>
            ) : (
              <SmallButton colors={colors} onClick={props.onExportProject}>
                {SAVE_SETTINGS_TEXTS.downloadZelk}
              </SmallButton>
            )}
            <SmallButton colors={colors} onClick={props.onImportProject}>
              {SAVE_SETTINGS_TEXTS.importZelk}
            </SmallButton>
          </div>
          {desktop ? (
            <>
              <FolderLine
                colors={colors}
                title={SAVE_SETTINGS_TEXTS.saveFolder}
                label={props.storagePathLabel}
                onChoose={props.onReselectSavePath}
                onOpen={props.onOpenSaveFolder}
              />
              <FolderLine
                colors={colors}
                title={SAVE_SETTINGS_TEXTS.exportFolder}
                label={props.exportPathLabel}
                onChoose={props.onReselectExportPath}
                onOpen={props.onOpenExportFolder}
              />
            </>
          ) : (
            <p style={{ color: colors.muted }}>{SAVE_SETTINGS_TEXTS.browserNote}</p>
          )}
        </div>
      )}
    </div>
  );
}

function FolderLine(props: {
  colors: Palette;
  title: string;
  label: string;
  onChoose: () => void;
  onOpen: () => void;
}) {
  return (
    <div className="flex flex-col gap-1">
      <p className="font-medium">{props.title}</p>
      <p className="truncate" title={props.label} style={{ color: props.colors.muted }}>
        {props.label}
      </p>
      <div className="flex gap-1.5">
        <SmallButton colors={props.colors} onClick={props.onChoose}>
          {SAVE_SETTINGS_TEXTS.chooseFolder}
        </SmallButton>
        <SmallButton colors={props.colors} onClick={props.onOpen}>
          {SAVE_SETTINGS_TEXTS.openFolder}
        </SmallButton>
      </div>
    </div>
  );
}

export function ZelkMenu({ popupRef, avatarInputRef, ...props }: ZelkMenuProps) {
  const { appProfile, isLight } = props;
  useDismissOnEscape(props.onClose);
  const colors = palette(isLight);
  const contact = appProfile.contact?.trim() || PROFILE_TEXTS.noContact;
  // clicks inside the menu never reach the canvas below it
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  const contentRef = useRef<HTMLDivElement>(null);
  const { onContentHeight } = props;
  useLayoutEffect(() => {
    const content = contentRef.current;
    if (!content || !onContentHeight) return;
    const report = () => onContentHeight(Math.ceil(content.getBoundingClientRect().height));
    report();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(report);
    observer.observe(content);
    return () => observer.disconnect();
  }, [onContentHeight]);

  return (
    <div
      ref={popupRef}
      data-testid={TEST_IDS.zelkMenu}
      style={{
        ...props.shellStyle,
        ...props.scrollAreaStyle,
        background: colors.panel,
        color: colors.text,
        borderColor: colors.border,
      }}
      // the menu scrolls as a whole when the window is shorter than it: every entry stays reachable
      className="overflow-x-hidden overflow-y-auto rounded-2xl border shadow-2xl"
      onPointerDown={stop}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onWheel={stop}
    >
      <input
        ref={avatarInputRef}
        type="file"
        accept="image/*"
        hidden
        data-testid={TEST_IDS.zelkMenuAvatarInput}
        onChange={(event) => {
          const file = event.currentTarget.files?.[0] ?? null;
          // emptied so that picking the same file again reports a change
          event.currentTarget.value = '';
          void props.handleProfileAvatarUpload(file);
        }}
      />
      <div style={{ ...props.contentStyle, height: undefined, minHeight: props.contentStyle.height }}>
        <div ref={contentRef} className="flex flex-col">
          <div className="flex items-center gap-3 border-b p-3" style={{ borderColor: colors.border }}>
            <button
              type="button"
              title={PROFILE_TEXTS.uploadAvatar}
              aria-label={PROFILE_TEXTS.uploadAvatar}
              onClick={() => avatarInputRef.current?.click()}
              className="group relative flex h-12 w-12 shrink-0 items-center justify-center overflow-hidden rounded-full"
              style={{ background: colors.soft }}
            >
              {appProfile.avatarDataUrl ? (
                <>
                  <img src={appProfile.avatarDataUrl} alt="" className="h-full w-full object-cover" />
                  <span className="absolute inset-0 hidden items-center justify-center bg-black/45 text-white group-hover:flex">
                    <Camera size={16} aria-hidden="true" />
                  </span>
                </>
              ) : (
                <User size={22} aria-hidden="true" style={{ color: colors.muted }} />
              )}
            </button>
            <div className="flex min-w-0 flex-1 flex-col gap-0.5">
              <DisplayName appProfile={appProfile} setAppProfile={props.setAppProfile} colors={colors} />
              <p className="truncate px-1 text-xs" style={{ color: colors.muted }}>
                {contact}
              </p>
            </div>
          </div>
          <div className="flex flex-col gap-0.5 p-2">
            <SaveSettings {...props} colors={colors} />
            <MenuRow colors={colors} icon={Shield} label={MENU_ROW_TEXTS.account} onClick={props.onOpenAccount} />
            <MenuRow
              colors={colors}
              icon={Lock}
              label={
                props.currentProjectLockEnabled ? MENU_ROW_TEXTS.changeProjectPassword : MENU_ROW_TEXTS.lockProject
              }
              onClick={props.onOpenProjectLock}
            />
            <MenuRow colors={colors} icon={Settings} label={MENU_ROW_TEXTS.settings} onClick={props.onOpenSettings} />
            <MenuRow colors={colors} icon={BookOpen} label={MENU_ROW_TEXTS.shortcuts} onClick={props.onOpenShortcuts} />
            <MenuRow colors={colors} icon={ScrollText} label={MENU_ROW_TEXTS.logs} onClick={props.onOpenLogs} />
            <MenuRow colors={colors} icon={Info} label={MENU_ROW_TEXTS.about} onClick={props.onAbout} />
            <MenuRow colors={colors} icon={LogOut} label={MENU_ROW_TEXTS.logout} onClick={props.onLogout} />
          </div>
        </div>
      </div>
    </div>
  );
}
