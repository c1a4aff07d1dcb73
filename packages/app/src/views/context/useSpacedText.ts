import { useEffect, useRef, useState } from "react";

/** Texts from this length on are followed at most once per `spacingMs`. */
export const spacedFromLength = 64_000;
/** Time between two readings of a long text (monotonic clock). */
export const spacingMs = 400;

/**
 * The text, for what reads all of it on each change (the outline, the tags). A short text is the
 * text itself; a long one is taken at most once per `spacingMs`: the first change after a pause
 * waits for the rest of the spacing, and keys typed meanwhile do not push that time back, so the
 * reading keeps up while the user types without costing the whole text on every key.
 */
export function useSpacedText(text: string): string {
  const [shown, setShown] = useState(text);
  const takenAt = useRef(performance.now());
  const long = text.length >= spacedFromLength;
  useEffect(() => {
    if (shown === text) return;
    const take = () => {
      takenAt.current = performance.now();
      setShown(text);
    };
    const wait = long ? takenAt.current + spacingMs - performance.now() : 0;
    if (wait <= 0) {
      take();
      return;
    }
    const timer = setTimeout(take, wait);
    return () => clearTimeout(timer);
  }, [text, shown, long]);
  return long ? shown : text;
}
