import { useCallback, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { SparklesIcon } from "../../ui/icons";
import { keyHint } from "../../ui/platform";
import {
  bubbleDragThreshold, clampBubblePosition, defaultBubblePosition, forgetBubblePosition, readBubblePosition,
  storeBubblePosition, type BubblePosition,
} from "./bubblePosition";
import "./aiBubble.css";

interface Press {
  x: number;
  y: number;
  from: BubblePosition;
  moved: boolean;
}

/** The inner size of the element the button is positioned in, or null when it has none. */
function containerOf(el: HTMLElement | null): { width: number; height: number } | null {
  const parent = el?.offsetParent;
  if (!(parent instanceof HTMLElement)) return null;
  return { width: parent.clientWidth, height: parent.clientHeight };
}

/**
 * The round button over the note area that opens the writing assistant; it can be dragged aside. A double
 * click puts it back in its corner and closes the assistant its first click opened (`onClose`).
 */
export function AiBubble({ onOpen, onClose }: { onOpen: () => void; onClose?: () => void }) {
  const ref = useRef<HTMLButtonElement>(null);
  const [position, setPosition] = useState<BubblePosition>(readBubblePosition);
  const [dragging, setDragging] = useState(false);
  const press = useRef<Press | null>(null);
  const swallowClick = useRef(false);
  // The latest position, for the release handler (state updates of the last move may not have rendered).
  const current = useRef(position);

  const place = useCallback((next: BubblePosition) => {
    current.current = next;
    setPosition(next);
  }, []);

  // A place stored on a larger window is pulled inside the current one, without storing the pull.
  useLayoutEffect(() => {
    const fit = () => place(clampBubblePosition(current.current, containerOf(ref.current)));
    fit();
    window.addEventListener("resize", fit);
    return () => window.removeEventListener("resize", fit);
  }, [place]);

  const onPointerDown = (e: ReactPointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0) return;
    press.current = { x: e.clientX, y: e.clientY, from: current.current, moved: false };
    try {
      e.currentTarget.setPointerCapture?.(e.pointerId);
    } catch {
      // a pointer that is already gone cannot be captured; the drag still works while it stays over the button
    }
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLButtonElement>) => {
    const p = press.current;
    if (!p) return;
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    if (!p.moved) {
      if (Math.hypot(dx, dy) < bubbleDragThreshold) return;
      p.moved = true;
      setDragging(true);
    }
    place(clampBubblePosition({ right: p.from.right - dx, bottom: p.from.bottom - dy }, containerOf(ref.current)));
  };

  // A cancelled pointer (the system took it) is followed by no click: nothing is to be swallowed then.
  const endPress = (clickFollows: boolean) => {
    const p = press.current;
    press.current = null;
    if (!p?.moved) return;
    setDragging(false);
    swallowClick.current = clickFollows;
    storeBubblePosition(current.current);
  };

  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    onOpen();
  };

  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const reset = useCallback(() => {
    place({ ...defaultBubblePosition });
    forgetBubblePosition();
    closeRef.current?.();
  }, [place]);

  // The first click of a double click opens the assistant, whose backdrop then covers the button: the
  // second click lands on the backdrop, so the double click is recognised by where it happened.
  useLayoutEffect(() => {
    const onWindowDoubleClick = (e: MouseEvent) => {
      const el = ref.current;
      if (!el || (e.target instanceof Node && el.contains(e.target))) return;
      // Only the bare backdrop: a double click on the panel's own text (selecting a word) is the panel's.
      if (!(e.target instanceof Element) || !e.target.classList.contains("modal-backdrop")) return;
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      if (e.clientX >= box.left && e.clientX <= box.right && e.clientY >= box.top && e.clientY <= box.bottom) reset();
    };
    window.addEventListener("dblclick", onWindowDoubleClick, true);
    return () => window.removeEventListener("dblclick", onWindowDoubleClick, true);
  }, [reset]);

  return (
    <button
      ref={ref}
      type="button"
      className={dragging ? "ai-bubble is-dragging" : "ai-bubble"}
      style={{ right: `${position.right}px`, bottom: `${position.bottom}px` }}
      title={`Assistant IA (${keyHint("⌘J")}) — glisser pour déplacer, double-clic pour replacer`}
      aria-label="Ouvrir l'assistant IA"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={() => endPress(true)}
      onPointerCancel={() => endPress(false)}
      onClick={onClick}
      onDoubleClick={reset}
    >
      <SparklesIcon width={20} height={20} />
    </button>
  );
}
