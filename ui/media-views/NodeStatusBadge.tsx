// The media status text in a top corner of a node.

export interface NodeStatusBadgeProps {
  label: string;
  isLight: boolean;
  align?: 'left' | 'right';
}

export function NodeStatusBadge({ label, isLight, align = 'right' }: NodeStatusBadgeProps) {
  if (!label) return null;
  return (
    <div
      title={label}
      className="pointer-events-none absolute rounded px-1.5 py-0.5"
      style={{
        top: 8,
        [align]: 8,
        fontSize: 10,
        lineHeight: 1.3,
        maxWidth: 'min(360px, calc(100% - 16px))',
        overflowWrap: 'anywhere',
        color: isLight ? '#7c2d12' : '#fcd34d',
        background: isLight ? 'rgba(255,255,255,0.92)' : 'rgba(0,0,0,0.6)',
      }}
    >
      {label}
    </div>
  );
}
