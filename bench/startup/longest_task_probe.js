// Run in the page by timing_hook.c from load-finished (the body of an async function of `given`, a JSON text:
// { selectors, afterMs }). A 4 ms timer measures the main thread: the longest gap between its ticks, less the
// delay (every task, style, layout and paint in between), until every selector (one per line) matches, and in
// the `afterMs` that follow.
const { selectors, afterMs } = JSON.parse(given);
const tickMs = 4;
const result = { beforeMs: 0, afterMs: 0 };
let readyAt = null;
let last = performance.now();
let on = true;
const tick = () => {
  const now = performance.now();
  const gap = Math.max(0, now - last - tickMs);
  last = now;
  if (readyAt === null) result.beforeMs = Math.max(result.beforeMs, gap);
  else result.afterMs = Math.max(result.afterMs, gap);
  if (on) setTimeout(tick, tickMs);
};
setTimeout(tick, tickMs);
const wanted = selectors.split("\n").filter(Boolean);
const ready = () => wanted.every((s) => document.querySelector(s));
await new Promise((resolve) => {
  if (ready()) return resolve();
  const watch = new MutationObserver(() => ready() && (watch.disconnect(), resolve()));
  watch.observe(document, { childList: true, subtree: true, attributes: true });
});
readyAt = performance.now();
await new Promise((resolve) => setTimeout(resolve, afterMs));
on = false;
return JSON.stringify(result);
