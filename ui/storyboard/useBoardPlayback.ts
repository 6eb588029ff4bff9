// Playback of the board sequence: one timer on the injectable clock, replaced whenever the shown
// board changes; it ends after the last board and never loops.
import { useCallback, useEffect, useState } from 'react';
import { clock } from '../foundation/clock';
import { nextPlaybackBoard, playbackDelay } from './boardTiming';
import type { StoryboardBoard } from '../canvas/records/storyboard';

export function useBoardPlayback(boardsRef: { readonly current: readonly StoryboardBoard[] }) {
  const [shownId, setShownId] = useState<string | null>(null);

  useEffect(() => {
    if (shownId === null) return;
    const board = boardsRef.current.find((entry) => entry.id === shownId);
    if (!board) {
      setShownId(null);
      return;
    }
    const timer = clock().setTimeout(
      () => setShownId(nextPlaybackBoard(boardsRef.current, shownId)),
      playbackDelay(board),
    );
    return () => clock().clearTimeout(timer);
  }, [shownId, boardsRef]);

  /** Starts at the board given (else the first); no boards, no playback. */
  const start = useCallback(
    (fromId: string) => {
      const list = boardsRef.current;
      const first = list.find((board) => board.id === fromId) ?? list[0];
      setShownId(first ? first.id : null);
    },
    [boardsRef],
  );
  const stop = useCallback(() => setShownId(null), []);
  return { shownId, start, stop };
}
