// The card's media workbench, built the first time the card opens it: a canvas of a thousand
// pictures then carries no workbench state for the cards nobody opened. Once built it stays, so
// what the workbench keeps between openings (a clip range, frame markers, a running operation)
// lives on as before.
import { Suspense, useImperativeHandle, useLayoutEffect, type ReactNode, type Ref } from 'react';
import {
  useMediaWorkbench,
  type MediaWorkbench,
  type MediaWorkbenchOptions,
  type WorkbenchMode,
} from '../media-views/useMediaWorkbench';

/** What the card itself draws differently while its workbench is open or flipping the picture. */
export interface WorkbenchOutline {
  isOpen: boolean;
  flipPreview: MediaWorkbench['flipPreview'];
}

export const CLOSED_WORKBENCH: WorkbenchOutline = { isOpen: false, flipPreview: null };

export interface CardMediaWorkbenchHandle {
  open(mode: WorkbenchMode): void;
}

export interface CardMediaWorkbenchProps {
  ref: Ref<CardMediaWorkbenchHandle>;
  options: MediaWorkbenchOptions;
  /** The mode of the open that built it. */
  openedAs: WorkbenchMode;
  onOutline(outline: WorkbenchOutline): void;
  /** The workbench view while it is open. */
  renderView(workbench: MediaWorkbench): ReactNode;
}

export function CardMediaWorkbench({ ref, options, openedAs, onOutline, renderView }: CardMediaWorkbenchProps) {
  const workbench = useMediaWorkbench(options);
  const { open, isOpen, flipPreview } = workbench;
  useImperativeHandle(ref, () => ({ open }), [open]);
  // the open that built it
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => open(openedAs), []);
  useLayoutEffect(() => onOutline({ isOpen, flipPreview }), [onOutline, isOpen, flipPreview]);
  useLayoutEffect(() => () => onOutline(CLOSED_WORKBENCH), [onOutline]);
  return isOpen ? <Suspense fallback={null}>{renderView(workbench)}</Suspense> : null;
}
