// The vertical toolbar rail at the left edge: add node, upload, the library popups and the account
// button with the save-status ring.
import { Clock, FolderOpen, LayoutTemplate, Plus, Upload, User, type LucideIcon } from 'lucide-react';
import type { ReactNode, RefObject } from 'react';
import { Z_INDEX } from '../foundation/zIndex';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { zoomedStyle } from './chromeLayout';

export const TOOLBAR_RAIL_TEST_ID = 'toolbar-rail';
export const RAIL_ADD_NODE_TEST_ID = 'rail-add-node';
export const RAIL_ACCOUNT_TEST_ID = 'rail-account';
export const CANVAS_UPLOAD_BUTTON_TEST_ID = 'canvas-upload-button';

export interface ToolbarRailLabels {
  addNode: string;
  uploadToCanvas: string;
  assetLibrary: string;
  template: string;
  history: string;
}

export interface ToolbarRailProps {
  toolbarRailRef?: RefObject<HTMLDivElement | null>;
  addNodeButtonRef?: RefObject<HTMLButtonElement | null>;
  libraryButtonRef?: RefObject<HTMLButtonElement | null>;
  templateButtonRef?: RefObject<HTMLButtonElement | null>;
  historyButtonRef?: RefObject<HTMLButtonElement | null>;
  zelkMenuButtonRef?: RefObject<HTMLButtonElement | null>;
  isLight: boolean;
  zoom: number;
  toolbarBtnSize: number;
  showNodePanel: boolean;
  isLibraryPopupOpen: boolean;
  isTemplatePopupOpen: boolean;
  isHistoryDrawerOpen: boolean;
  isZelkMenuOpen: boolean;
  saveStatusRingClass: string;
  saveStatusLabel: string;
  saveError: string | null;
  showZelkMenu?: boolean;
  avatarDataUrl?: string | null;
  displayName?: string;
  labels: ToolbarRailLabels;
  onAddNodeClick(): void;
  onCanvasUploadClick?(): void;
  showCanvasUpload?: boolean;
  /** The library buttons show once their popups are given. */
  onLibraryClick?(): void;
  onTemplateClick?(): void;
  onHistoryClick?(): void;
  onZelkClick(): void;
}

function RailButton({
  buttonRef,
  ...props
}: {
  buttonRef?: RefObject<HTMLButtonElement | null>;
  title: string;
  size: number;
  isOpen: boolean;
  isLight: boolean;
  filled?: boolean;
  testId?: string;
  onClick(): void;
  children: ReactNode;
}) {
  const { isOpen, isLight, filled } = props;
  // an open popup's button is drawn inverted
  const inverted = isLight ? 'bg-black text-white' : 'bg-white text-black';
  const resting = filled
    ? isLight
      ? 'bg-neutral-900 text-white hover:bg-neutral-700'
      : 'bg-white text-black hover:bg-neutral-200'
    : isLight
      ? 'text-neutral-700 hover:bg-black/5'
      : 'text-neutral-200 hover:bg-white/10';
  return (
    <button
      ref={buttonRef}
      type="button"
      title={props.title}
      aria-label={props.title}
      aria-expanded={props.isOpen}
      data-testid={props.testId}
      onClick={props.onClick}
      className={`flex shrink-0 items-center justify-center rounded-full transition-colors ${
        isOpen ? inverted : resting
      }`}
      style={{ width: props.size, height: props.size }}
    >
      {props.children}
    </button>
  );
}

export function ToolbarRail({
  toolbarRailRef,
  addNodeButtonRef,
  libraryButtonRef,
  templateButtonRef,
  historyButtonRef,
  zelkMenuButtonRef,
  ...props
}: ToolbarRailProps) {
  const { isLight, toolbarBtnSize: size, labels } = props;
  const icon = Math.round(size * 0.38);
  const libraryButtons: Array<{
    key: string;
    icon: LucideIcon;
    title: string;
    open: boolean;
    ref?: RefObject<HTMLButtonElement | null>;
    onClick?: () => void;
  }> = [
    {
      key: 'library',
      icon: FolderOpen,
      title: labels.assetLibrary,
      open: props.isLibraryPopupOpen,
      ref: libraryButtonRef,
      onClick: props.onLibraryClick,
    },
    {
      key: 'template',
      icon: LayoutTemplate,
      title: labels.template,
      open: props.isTemplatePopupOpen,
      ref: templateButtonRef,
      onClick: props.onTemplateClick,
    },
    {
      key: 'history',
      icon: Clock,
      title: labels.history,
      open: props.isHistoryDrawerOpen,
      ref: historyButtonRef,
      onClick: props.onHistoryClick,
    },
  ];
  const accountTitle = props.saveError || props.saveStatusLabel;
  return (
    <nav
      ref={toolbarRailRef}
      data-testid={TOOLBAR_RAIL_TEST_ID}
      {...{ [DATA_ATTRIBUTES.stageInset]: 'left' }}
      className={`fixed top-1/2 left-4 flex flex-col items-center border shadow-xl ${
        isLight ? 'border-black/10 bg-white/90' : 'border-white/10 bg-neutral-900/90'
      }`}
      style={{
        ...zoomedStyle(props.zoom, 'left center', 'translateY(-50%)'),
        borderRadius: 32,
        padding: 8,
        gap: 8,
        zIndex: Z_INDEX.toolbarRail,
      }}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <RailButton
        buttonRef={addNodeButtonRef}
        title={labels.addNode}
        size={size}
        isOpen={false}
        isLight={isLight}
        filled
        testId={RAIL_ADD_NODE_TEST_ID}
        onClick={props.onAddNodeClick}
      >
        <Plus
          size={Math.round(size * 0.5)}
          strokeWidth={2.5}
          aria-hidden
          style={{ transform: props.showNodePanel ? 'rotate(45deg)' : undefined, transition: 'transform 300ms' }}
        />
      </RailButton>
      {props.showCanvasUpload && props.onCanvasUploadClick && (
        <RailButton
          title={labels.uploadToCanvas}
          size={size}
          isOpen={false}
          isLight={isLight}
          testId={CANVAS_UPLOAD_BUTTON_TEST_ID}
          onClick={props.onCanvasUploadClick}
        >
          <Upload size={icon} aria-hidden />
        </RailButton>
      )}
      {libraryButtons.map(
        ({ key, icon: Icon, title, open, ref, onClick }) =>
          onClick && (
            <RailButton
              key={key}
              buttonRef={ref}
              title={title}
              size={size}
              isOpen={open}
              isLight={isLight}
              onClick={onClick}
            >
              <Icon size={icon} aria-hidden />
            </RailButton>
          ),
      )}
      {props.showZelkMenu !== false && (
        <>
          <div aria-hidden className={`h-px w-3/4 ${isLight ? 'bg-black/10' : 'bg-white/10'}`} />
          <RailButton
            buttonRef={zelkMenuButtonRef}
            title="Zelk"
            size={size}
            isOpen={props.isZelkMenuOpen}
            isLight={isLight}
            testId={RAIL_ACCOUNT_TEST_ID}
            onClick={props.onZelkClick}
          >
            <span
              title={accountTitle}
              className={`flex items-center justify-center overflow-hidden rounded-full ring-[3px] ${props.saveStatusRingClass}`}
              style={{ width: '78%', height: '78%' }}
            >
              {props.avatarDataUrl ? (
                <img
                  src={props.avatarDataUrl}
                  alt={props.displayName || 'Zelk 用户'}
                  className="h-full w-full object-cover"
                />
              ) : (
                <User size={Math.round(size * 0.44)} aria-hidden />
              )}
            </span>
          </RailButton>
        </>
      )}
    </nav>
  );
}
