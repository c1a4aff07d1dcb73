import { ViewPlugin, type ViewUpdate } from "@codemirror/view";

/** Quiet time after the last change before the note's `updatedAt` is touched. */
export const touchDelayMs = 1200;

/**
 * Touches the note once a burst of changes has settled: every document change (typed, pasted,
 * or applied by the binding from elsewhere) restarts the timer. Destroying the view drops a
 * pending touch without running it.
 */
export function touchOnChange(touch: () => void, delayMs = touchDelayMs) {
  return ViewPlugin.fromClass(
    class {
      timer: ReturnType<typeof setTimeout> | null = null;
      update(update: ViewUpdate) {
        if (!update.docChanged) return;
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = setTimeout(() => {
          this.timer = null;
          touch();
        }, delayMs);
      }
      destroy() {
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = null;
      }
    },
  );
}
