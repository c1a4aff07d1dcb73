/** Where the floating assistant button sits: pixels from its container's right and bottom edges. */
export interface BubblePosition {
  right: number;
  bottom: number;
}

export const aiBubbleStorageKey = "tolvar.aiBubble";
export const defaultBubblePosition: Readonly<BubblePosition> = { right: 22, bottom: 22 };
export const bubbleSize = 46;
/** Distance the button keeps from every edge of its container. */
export const bubbleMargin = 8;
/** A press that moves less than this is still a click. */
export const bubbleDragThreshold = 4;

const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The stored place, or the corner when nothing usable is stored (or storage cannot be read). */
export function readBubblePosition(): BubblePosition {
  try {
    const raw = localStorage.getItem(aiBubbleStorageKey);
    if (raw !== null) {
      const parsed: unknown = JSON.parse(raw);
      if (parsed && typeof parsed === "object") {
        const { right, bottom } = parsed as Record<string, unknown>;
        if (isFiniteNumber(right) && isFiniteNumber(bottom)) return { right, bottom };
      }
    }
  } catch {
    // unreadable storage or JSON: the corner
  }
  return { ...defaultBubblePosition };
}

export function storeBubblePosition(position: BubblePosition): void {
  try {
    localStorage.setItem(aiBubbleStorageKey, JSON.stringify({ right: position.right, bottom: position.bottom }));
  } catch {
    // a full or refused storage only costs the remembered place
  }
}

export function forgetBubblePosition(): void {
  try {
    localStorage.removeItem(aiBubbleStorageKey);
  } catch {
    // refused storage: the button is back in the corner for this page anyway
  }
}

/**
 * Keeps the button inside a container of the given inner size. When the container is too small for
 * the button and both margins, the near margin wins, so the button stays reachable at the corner.
 */
export function clampBubblePosition(position: BubblePosition, container: { width: number; height: number } | null): BubblePosition {
  if (!container) return position;
  const maxRight = Math.max(bubbleMargin, container.width - bubbleSize - bubbleMargin);
  const maxBottom = Math.max(bubbleMargin, container.height - bubbleSize - bubbleMargin);
  return {
    right: Math.min(maxRight, Math.max(bubbleMargin, position.right)),
    bottom: Math.min(maxBottom, Math.max(bubbleMargin, position.bottom)),
  };
}
