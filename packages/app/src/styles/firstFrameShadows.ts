import { afterFrames } from "../util/afterFrames";

/**
 * The window's first frame is painted without box shadows, and they come in the next one. Painted on
 * the CPU (WebKit without a GPU), each blurred shadow of the first view costs a pass over the whole
 * window in its first frame, some 100-200 ms for the dashboard's tiles and cards; drawn later, they
 * repaint only their own boxes. The root holds the attribute from the page's first style (index.html);
 * `base.css` leaves shadows out under it.
 */
export const shadowsHeldAttribute = "data-shadows-held";

/** How long the shadows wait for a frame at most (ms): a hidden window paints none. */
export const shadowsHoldBoundMs = 2000;

/**
 * Shows the shadows once `appRoot` has content and one frame showing it has been painted. Resolves
 * then; never rejects.
 */
export function showShadowsAfterFirstFrame(
  root: HTMLElement,
  appRoot: HTMLElement,
  frames: (count: number, boundMs: number) => Promise<void> = afterFrames,
): Promise<void> {
  const show = () =>
    frames(1, shadowsHoldBoundMs).then(() => {
      root.removeAttribute(shadowsHeldAttribute);
    });
  if (appRoot.firstChild) return show();
  return new Promise<void>((resolve) => {
    const watch = new MutationObserver(() => {
      if (!appRoot.firstChild) return;
      watch.disconnect();
      void show().then(resolve);
    });
    watch.observe(appRoot, { childList: true });
  });
}
