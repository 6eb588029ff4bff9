// One side handle of a card: a hit area reaching outward from the edge with the magnetic ball
// that follows the pointer, charges and bursts, and the round button in the middle. Pressing
// either starts a connection. It keeps its screen size at every zoom.
import { motion, useSpring, type MotionValue } from 'motion/react';
import { useEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { gestureEndOf, listenToGestureEnds } from '../../foundation/gestureListeners';
import { INVERSE_ZOOM } from '../inverseZoom';
import { clock, DELAYS, now } from '../../foundation/clock';
import { TEST_IDS } from '../../foundation/testIds';
import type { ConnectionHandleProps } from '../interactionSeam';
import {
  attractsBall,
  ballColor,
  BALL_POSITION_SPRING,
  BALL_SCALE,
  BALL_SCALE_SPRING,
  burstLength,
  burstParticles,
  chargedScale,
  clampBallOffset,
  handleHitArea,
  PARTICLE_TURN_AT,
  type BurstParticle,
  type Offset,
} from './magneticBall';

const BUTTON_SIZE = 28;
const LABELS = { left: '节点左侧连接点', right: '节点右侧连接点' } as const;

interface Burst {
  origin: Offset;
  particles: BurstParticle[];
}

interface BallParts {
  x: MotionValue<number>;
  y: MotionValue<number>;
  scale: MotionValue<number>;
  setShown(shown: boolean): void;
  setBurst(burst: Burst | null): void;
  /** The pointer hides while it drives the ball and shows again the moment it leaves. */
  setPointerHidden(hidden: boolean): void;
}

/** The ball's life outside React: shown, charging every frame, bursting, coming back, fading. */
function createMagneticBall({ x, y, scale, setShown, setBurst, setPointerHidden }: BallParts) {
  let phase: 'hidden' | 'charging' | 'burst' = 'hidden';
  let inside = false;
  let offset: Offset = { x: 0, y: 0 };
  let appearedAt = 0;
  let frame = 0;
  let timer: unknown = null;

  const stopTimers = () => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    if (timer !== null) clock().clearTimeout(timer);
    timer = null;
  };
  const burst = () => {
    phase = 'burst';
    setShown(false);
    scale.jump(BALL_SCALE.hidden);
    const particles = burstParticles();
    setBurst({ origin: { ...offset }, particles });
    timer = clock().setTimeout(
      () => {
        timer = null;
        setBurst(null);
        if (!inside) {
          phase = 'hidden';
          return;
        }
        x.jump(offset.x);
        y.jump(offset.y);
        scale.jump(BALL_SCALE.shown);
        setShown(true);
        charge();
      },
      burstLength(particles, DELAYS.magneticBallRecharge),
    );
  };
  const step = () => {
    const grown = chargedScale((now() - appearedAt) / 1000);
    scale.set(grown);
    frame = 0;
    if (grown < BALL_SCALE.burst) frame = requestAnimationFrame(step);
    else burst();
  };
  const charge = () => {
    phase = 'charging';
    appearedAt = now();
    frame = requestAnimationFrame(step);
  };
  const show = () => {
    stopTimers();
    phase = 'charging';
    setShown(true);
    setPointerHidden(true);
    scale.jump(BALL_SCALE.hidden);
    frame = requestAnimationFrame(() => {
      scale.set(BALL_SCALE.shown);
      charge();
    });
  };
  const hide = () => {
    inside = false;
    if (phase === 'hidden') return;
    stopTimers();
    phase = 'hidden';
    setPointerHidden(false);
    scale.set(BALL_SCALE.hidden);
    x.set(0);
    y.set(0);
    timer = clock().setTimeout(() => {
      timer = null;
      setShown(false);
    }, DELAYS.magneticBallFade);
  };
  /** The pointer moved to this ball offset (already clamped). */
  const follow = (next: Offset) => {
    inside = true;
    offset = next;
    if (phase !== 'burst') {
      x.set(next.x);
      y.set(next.y);
    }
    if (phase === 'hidden') show();
  };
  return { follow, hide, dispose: stopTimers };
}

export function ConnectionHandle({
  side,
  isVisible,
  isLight,
  hitRadius,
  ballSize,
  onConnectStart,
  onConnectEnd,
}: ConnectionHandleProps) {
  const anchorRef = useRef<HTMLDivElement>(null);
  const x = useSpring(0, BALL_POSITION_SPRING);
  const y = useSpring(0, BALL_POSITION_SPRING);
  const scale = useSpring(BALL_SCALE.hidden, BALL_SCALE_SPRING);
  const [ballShown, setBallShown] = useState(false);
  const [burst, setBurst] = useState<Burst | null>(null);
  const [pointerHidden, setPointerHidden] = useState(false);
  const [ball] = useState(() =>
    createMagneticBall({ x, y, scale, setShown: setBallShown, setBurst, setPointerHidden }),
  );
  const hide = ball.hide;

  /** The pointer relative to the handle's point, or null before the handle is laid out. */
  const offsetOf = (event: MouseEvent): Offset | null => {
    const anchor = anchorRef.current?.getBoundingClientRect();
    return anchor ? { x: event.clientX - anchor.left, y: event.clientY - anchor.top } : null;
  };

  const track = (event: MouseEvent) => {
    const pointer = offsetOf(event);
    if (pointer && attractsBall(side, pointer.x, pointer.y, hitRadius)) {
      ball.follow(clampBallOffset(side, pointer.x, pointer.y, hitRadius));
    } else hide();
  };

  // every way a press can end resets the ball
  useEffect(() => {
    if (!isVisible) {
      hide();
      return;
    }
    // not on a press: the press on the handle is what starts a connection with the ball shown
    return listenToGestureEnds(
      (event) => {
        if (gestureEndOf(event) !== null) hide();
      },
      ['mousedown'],
    );
  }, [isVisible, hide]);
  useEffect(() => ball.dispose, [ball]);

  const start = (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    onConnectStart();
  };
  const onHitAreaDown = (event: MouseEvent) => {
    const pointer = offsetOf(event);
    if (pointer && Math.hypot(pointer.x, pointer.y) <= hitRadius) start(event);
  };

  const area = handleHitArea(hitRadius);
  const colour = ballColor(isLight);
  const anchorStyle: CSSProperties = {
    top: '50%',
    [side]: 0,
    width: 0,
    height: 0,
    transform: `scale(${INVERSE_ZOOM})`,
    transformOrigin: '0 0',
    opacity: isVisible ? 1 : 0,
    pointerEvents: isVisible ? 'auto' : 'none',
    // a hidden handle leaves the style and layout work of every zoom step
    display: isVisible ? undefined : 'none',
  };

  return (
    <div ref={anchorRef} data-node-interaction="connection-handle" className="absolute" style={anchorStyle}>
      <div
        data-node-interaction="connection-handle-hit-area"
        className="absolute"
        style={{
          left: side === 'left' ? -area.width : 0,
          top: -area.width,
          width: area.width,
          height: area.height,
          cursor: pointerHidden ? 'none' : 'crosshair',
          pointerEvents: isVisible ? 'auto' : 'none',
        }}
        onMouseMove={track}
        onMouseLeave={hide}
        onMouseDown={onHitAreaDown}
        onMouseUp={onConnectEnd}
      />
      <motion.div
        aria-hidden
        className="pointer-events-none absolute rounded-full"
        style={{
          left: -ballSize / 2,
          top: -ballSize / 2,
          width: ballSize,
          height: ballSize,
          background: colour,
          x,
          y,
          scale,
          opacity: ballShown ? 1 : 0,
        }}
      />
      {burst?.particles.map((particle, index) => (
        <motion.div
          key={index}
          aria-hidden
          className="pointer-events-none absolute rounded-full"
          style={{
            left: -particle.size / 2,
            top: -particle.size / 2,
            width: particle.size,
            height: particle.size,
            background: colour,
          }}
          initial={{ x: burst.origin.x, y: burst.origin.y, opacity: 1, scale: 1 }}
          animate={{
            x: [burst.origin.x, burst.origin.x + particle.dx, 0],
            y: [burst.origin.y, burst.origin.y + particle.dy, 0],
            opacity: [1, 1, 0],
            scale: [1, 1, 0.2],
          }}
          transition={{ duration: particle.duration, times: [0, PARTICLE_TURN_AT, 1], ease: 'easeInOut' }}
        />
      ))}
      <button
        type="button"
        aria-label={LABELS[side]}
        data-testid={`${TEST_IDS.canvasNodeHandlePrefix}${side}`}
        data-node-interaction="connection-handle-button"
        className="absolute flex items-center justify-center rounded-full border-2"
        style={{
          left: -BUTTON_SIZE / 2,
          top: -BUTTON_SIZE / 2,
          width: BUTTON_SIZE,
          height: BUTTON_SIZE,
          cursor: 'crosshair',
          background: isLight ? '#ffffff' : '#1c1c1c',
          borderColor: colour,
        }}
        onMouseMove={track}
        onMouseDown={start}
        onMouseUp={onConnectEnd}
      />
    </div>
  );
}
