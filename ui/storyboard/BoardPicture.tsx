// Stored pictures shown as images: the root resolves each reference, the editor draws nothing itself.
import { useEffect, useState, type CSSProperties } from 'react';

export type ResolvePictureUrl = (reference: string) => Promise<string | null>;

export function useResolvedPicture(reference: string | undefined, resolve: ResolvePictureUrl) {
  const [shown, setShown] = useState<{ reference: string; url: string | null } | null>(null);
  useEffect(() => {
    if (!reference) return;
    let live = true;
    resolve(reference).then(
      (url) => live && setShown({ reference, url }),
      () => live && setShown({ reference, url: null }),
    );
    return () => {
      live = false;
    };
  }, [reference, resolve]);
  return shown && shown.reference === reference ? shown.url : null;
}

export function BoardPicture(props: {
  reference: string | undefined;
  resolve: ResolvePictureUrl;
  className?: string;
  style?: CSSProperties;
  boardId?: string;
  slotId?: string;
  testId?: string;
}) {
  const url = useResolvedPicture(props.reference, props.resolve);
  if (!url) return null;
  return (
    <img
      src={url}
      alt=""
      data-board-id={props.boardId}
      data-slot-id={props.slotId}
      data-testid={props.testId}
      className={props.className}
      style={props.style}
    />
  );
}
