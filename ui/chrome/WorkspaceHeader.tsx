// The header across the top: the logo gesture button with the editable project name beside it.
import { useDraftText } from '../foundation/draftText';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { headerLeftPadding, projectNameSizes, zoomedStyle } from './chromeLayout';
import { LogoGestureButton, type LogoGestureButtonProps } from './LogoGestureButton';

export const PROJECT_NAME_TEST_ID = 'project-name';
export const PROJECT_NAME_INPUT_TEST_ID = 'project-name-input';

export interface ProjectNameFieldProps {
  /** The name as shown (untitled names already replaced). */
  displayName: string;
  chromeZoom: number;
  isLight: boolean;
  onRename(name: string): void;
}

/** The project name: a click edits it; blur renames to the trimmed text, Escape keeps the old name. */
export function ProjectNameField({ displayName, chromeZoom, isLight, onRename }: ProjectNameFieldProps) {
  const { draft, begin, inputProps } = useDraftText({
    finish: (value) => {
      if (value !== null) onRename(value.trim());
    },
  });
  const sizes = projectNameSizes(chromeZoom);
  const line = {
    width: sizes.width,
    maxWidth: sizes.maxWidth,
    height: sizes.lineHeight,
    lineHeight: `${sizes.lineHeight}px`,
    fontSize: sizes.fontSize,
  };
  if (draft === null) {
    return (
      <button
        type="button"
        data-testid={PROJECT_NAME_TEST_ID}
        title={displayName}
        onClick={() => begin(displayName)}
        className="block truncate text-left font-medium"
        style={line}
      >
        {displayName}
      </button>
    );
  }
  return (
    <input
      autoFocus
      data-testid={PROJECT_NAME_INPUT_TEST_ID}
      aria-label={displayName}
      {...inputProps}
      className={`rounded px-1 outline-none ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
      style={line}
    />
  );
}

export interface WorkspaceHeaderProps extends Omit<LogoGestureButtonProps, 'sideContent'> {
  chromeZoom: number;
  toolbarButtonSize: number;
  projectName: ProjectNameFieldProps;
}

export function WorkspaceHeader({ chromeZoom, toolbarButtonSize, projectName, ...logo }: WorkspaceHeaderProps) {
  const logoSize = logo.logoSize ?? 64;
  return (
    <header
      className="pointer-events-none absolute top-0 right-0 left-0 flex pt-4"
      style={{ zIndex: Z_INDEX.workspaceHeader }}
    >
      <div
        {...{ [DATA_ATTRIBUTES.stageInset]: 'top' }}
        className="flex items-center"
        style={{
          ...zoomedStyle(chromeZoom, 'left top'),
          paddingLeft: headerLeftPadding(toolbarButtonSize, logoSize, chromeZoom),
        }}
      >
        <LogoGestureButton
          {...logo}
          // 12 px on screen: 6 px inside the header's zoom left the name against the logo
          sideGap={Math.round(12 / chromeZoom)}
          sideContent={logo.isImmersiveMode ? undefined : <ProjectNameField {...projectName} />}
        />
      </div>
    </header>
  );
}
