import { loadingPreview, type Workspace } from "../store";
import { afterFrames } from "../util/afterFrames";

/** The longest the stored updates wait for the frame's first layout to be on screen (ms). */
export const previewHoldMs = 1000;

/** The hold on applying the stored updates: released once the frame's first layout is committed. */
export interface LoadHold {
  /** The frame is committed: the updates are applied in a task of their own once the next two frames are painted. */
  framePainted(): void;
}

/**
 * When the last session left a preview, the stored updates of `workspace` wait to be applied until the
 * frame drawn from it has been painted (`framePainted`), or `boundMs` at most: the load's slices, and the
 * redraw at their end, would otherwise compete with the first frames that show the preview's rows.
 */
export function holdLoadForPreview(workspace: Workspace, boundMs = previewHoldMs): LoadHold {
  if (!loadingPreview()) return { framePainted: () => {} };
  let release!: () => void;
  const held = new Promise<void>((resolve) => {
    release = resolve;
    setTimeout(resolve, boundMs);
  });
  workspace.persistence.holdApply(held);
  let painted = false;
  return {
    framePainted() {
      if (painted) return;
      painted = true;
      void afterFrames(2, previewHoldMs).then(() => setTimeout(release, 0));
    },
  };
}
