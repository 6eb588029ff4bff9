// The editor's slots and references: the reference layers, the prompt references and the preview,
// and every slot edit applied to the board list. Files are read first; a board gone meanwhile
// takes nothing.
import { useCallback, useRef, useState } from 'react';
import { readImageFiles } from './pictureFiles';
import {
  moveReferenceLayer,
  removeReferenceLayer,
  togglePreviewReference,
  uploadReferences,
  attachPromptReference,
  dropPromptReference,
} from './references';
import {
  addSlotToReferences,
  clearOrDeleteSlot,
  importImageIntoBoard,
  moveBoardSlot,
  placeReferenceMarker,
  selectedStoryAsset,
  setActiveBoardSlot,
  SLOT_MESSAGES,
  updateBoardSlot,
  uploadIntoSlot,
} from './slots';
import type {
  CanvasSize,
  ExtractedStoryAsset,
  StoryboardBoard,
  StoryboardReferenceLayer,
} from '../canvas/records/storyboard';

export interface SlotsAndReferencesDeps {
  initialLayers: StoryboardReferenceLayer[];
  initialPromptReferenceIds: string[];
  boardsRef: { readonly current: StoryboardBoard[] };
  activeIdRef: { readonly current: string };
  changeBoards(update: (list: StoryboardBoard[]) => StoryboardBoard[]): void;
  /** The story panel's selection and the generation prompt, read when a slot is taken. */
  story(): { extractedAssets: readonly ExtractedStoryAsset[]; generationPrompt: string };
  showToast?: (message: string) => void;
}

export interface ReferenceState {
  layers: StoryboardReferenceLayer[];
  promptReferenceIds: string[];
}

export function useSlotsAndReferences(deps: SlotsAndReferencesDeps) {
  const { boardsRef, activeIdRef, changeBoards, story, showToast } = deps;
  const [references, setReferencesState] = useState<ReferenceState>(() => ({
    layers: deps.initialLayers,
    promptReferenceIds: deps.initialPromptReferenceIds,
  }));
  const referencesRef = useRef(references);
  const [previewId, setPreviewId] = useState<string | null>(null);

  const changeReferences = useCallback((update: (state: ReferenceState) => ReferenceState) => {
    referencesRef.current = update(referencesRef.current);
    setReferencesState(referencesRef.current);
  }, []);
  const changeBoard = useCallback(
    (boardId: string, update: (board: StoryboardBoard) => StoryboardBoard) =>
      changeBoards((list) => list.map((board) => (board.id === boardId ? update(board) : board))),
    [changeBoards],
  );

  const uploadFileIntoSlot = useCallback(
    async (boardId: string, position: number, files: File[]) => {
      const [picture] = await readImageFiles(files.slice(0, 1));
      if (picture) changeBoard(boardId, (board) => uploadIntoSlot(board, position, picture));
    },
    [changeBoard],
  );
  const importIntoActiveBoard = useCallback(
    async (files: File[]) => {
      const [picture] = await readImageFiles(files.slice(0, 1));
      // the board active when the file was chosen takes it
      const boardId = activeIdRef.current;
      if (picture) changeBoard(boardId, (board) => importImageIntoBoard(board, picture));
    },
    [activeIdRef, changeBoard],
  );

  const placeMarker = useCallback(
    (layerId: string, drop: { x: number; y: number }, size: CanvasSize) => {
      const board = boardsRef.current.find((entry) => entry.id === activeIdRef.current);
      if (!board) return;
      const placed = placeReferenceMarker(
        {
          board,
          referenceLayers: referencesRef.current.layers,
          promptReferenceIds: referencesRef.current.promptReferenceIds,
        },
        layerId,
        drop,
        size,
      );
      if (!placed) return;
      changeBoard(board.id, () => placed.board);
      changeReferences(() => ({ layers: placed.referenceLayers, promptReferenceIds: placed.promptReferenceIds }));
      showToast?.(SLOT_MESSAGES.markerPlaced);
    },
    [boardsRef, activeIdRef, changeBoard, changeReferences, showToast],
  );

  const takeIntoReferences = useCallback(
    (boardId: string, slotId: string) => {
      const slot = boardsRef.current.find((board) => board.id === boardId)?.imageSlots.find((s) => s.id === slotId);
      if (!slot) return;
      const { extractedAssets, generationPrompt } = story();
      const taken = addSlotToReferences(
        slot,
        referencesRef.current.layers,
        selectedStoryAsset(extractedAssets),
        generationPrompt,
      );
      if (!taken) {
        showToast?.(SLOT_MESSAGES.slotEmpty);
        return;
      }
      changeReferences((state) => ({ ...state, layers: taken.layers }));
      showToast?.(SLOT_MESSAGES.takenIntoReferences(taken.name));
    },
    [boardsRef, story, changeReferences, showToast],
  );

  const slots = {
    activate: (boardId: string, slotId: string) => changeBoard(boardId, (board) => setActiveBoardSlot(board, slotId)),
    toggleVisible: (boardId: string, slotId: string) =>
      changeBoard(boardId, (board) => {
        const slot = board.imageSlots.find((entry) => entry.id === slotId);
        return slot ? updateBoardSlot(board, slotId, { visible: !slot.visible }) : board;
      }),
    rename: (boardId: string, slotId: string, name: string) =>
      changeBoard(boardId, (board) => updateBoardSlot(board, slotId, { name })),
    clearOrDelete: (boardId: string, slotId: string) =>
      changeBoard(boardId, (board) => clearOrDeleteSlot(board, slotId)),
    move: (boardId: string, from: number, to: number) =>
      changeBoard(boardId, (board) => moveBoardSlot(board, from, to)),
    upload: uploadFileIntoSlot,
    importIntoActiveBoard,
    placeMarker,
    takeIntoReferences,
  };

  const referenceActions = {
    upload: async (files: File[], position: number) => {
      const pictures = await readImageFiles(files);
      if (pictures.length === 0) return;
      changeReferences((state) => ({ ...state, layers: uploadReferences(state.layers, pictures, position) }));
    },
    remove: (position: number, id: string) => {
      changeReferences((state) => removeReferenceLayer(state.layers, state.promptReferenceIds, position, id));
      setPreviewId((current) => (current === id ? null : current));
    },
    move: (from: number, to: number) =>
      changeReferences((state) => ({ ...state, layers: moveReferenceLayer(state.layers, from, to) })),
    togglePreview: (id: string) => setPreviewId((current) => togglePreviewReference(current, id)),
    clearPreview: () => setPreviewId(null),
    attach: (id: string) => {
      if (!referencesRef.current.layers.some((layer) => layer.id === id)) return;
      changeReferences((state) => ({
        ...state,
        promptReferenceIds: attachPromptReference(state.promptReferenceIds, id),
      }));
    },
    drop: (id: string) =>
      changeReferences((state) => ({
        ...state,
        promptReferenceIds: dropPromptReference(state.promptReferenceIds, id),
      })),
  };

  return { references, referencesRef, previewId, slots, referenceActions };
}
