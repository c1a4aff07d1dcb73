// Run in the page by timing_hook.c from load-finished (the body of an async function of `given`, a JSON text:
// { word, settleMs, maxMs }). Once the sidebar shows note rows it types `word` into the search box, as a user
// would at once, and notes every text the results header shows, with its time since the rows, until the
// answer has stayed the same for `settleMs` (the index has settled), at most `maxMs` after the rows. The
// right answer is the settled one (header and rows); its first showing is the figure. Meanwhile a 4 ms timer
// measures the main thread: the longest gap between its ticks, less the delay (every task, style, layout and
// paint in between), before the rows and in the 3 s after them. With the figures, the spans of the page's own
// timeline entries.
const { word, settleMs, maxMs } = JSON.parse(given);
const tickMs = 4;
const result = { beforeRowsMs: 0, after3sMs: 0, longestMs: 0, longestEndsAt: null, rowsAt: 0, typedAt: 0, shown: [] };
let rowsAt = null;
/** When the rows stopped being the last start's preview: the stored notes are in. */
let loadedAt = null;
let last = performance.now();
let on = true;
const tick = () => {
  const now = performance.now();
  const gap = Math.max(0, now - last - tickMs);
  last = now;
  if (gap > result.longestMs) [result.longestMs, result.longestEndsAt] = [gap, rowsAt === null ? null : now - rowsAt];
  if (loadedAt === null && rowsAt !== null && !document.querySelector(".sidebar-scroll[inert]")) loadedAt = now - rowsAt;
  if (rowsAt === null) result.beforeRowsMs = Math.max(result.beforeRowsMs, gap);
  else if (now - gap - rowsAt <= 3000) result.after3sMs = Math.max(result.after3sMs, gap);
  if (on) setTimeout(tick, tickMs);
};
setTimeout(tick, tickMs);

// The stored document's record count, at the start and at the end: more than one at the start is merged after
// loading, one long task of its own.
const storedRecords = () =>
  new Promise((resolve) => {
    const open = indexedDB.open("tolvar-notes-workspace");
    open.onupgradeneeded = () => open.transaction.abort();
    open.onerror = () => resolve(-1);
    open.onsuccess = () => {
      const count = open.result.transaction("updates").objectStore("updates").count();
      count.onsuccess = () => (open.result.close(), resolve(count.result));
      count.onerror = () => (open.result.close(), resolve(-1));
    };
  });
const recordsAtStart = storedRecords();

const rows = () => document.querySelector(".sidebar .tree-item.note");
await new Promise((resolve) => {
  if (rows()) return resolve();
  const watch = new MutationObserver(() => rows() && (watch.disconnect(), resolve()));
  watch.observe(document, { childList: true, subtree: true });
});
rowsAt = performance.now();
result.rowsAt = rowsAt;

const input = document.querySelector(".sidebar .search-box input");
const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
setValue.call(input, word);
input.dispatchEvent(new Event("input", { bubbles: true }));
result.typedAt = performance.now() - rowsAt;

const answer = () => {
  const section = document.querySelector(".sidebar .sidebar-section[aria-busy]");
  if (!section) return null;
  const header = section.querySelector(".section-title")?.textContent ?? "";
  const titles = [...section.querySelectorAll(".search-result .result-title")].map((t) => t.firstChild?.textContent ?? "");
  // The rows as a count and a hash of their titles in order: enough to tell one answer from another.
  let hash = 0;
  for (const ch of titles.join("\u0001")) hash = (Math.imul(hash, 31) + ch.codePointAt(0)) | 0;
  return { header, rows: `${titles.length}:${hash >>> 0}` };
};
await new Promise((resolve) => {
  let settledTimer = null;
  const note = () => {
    const now = performance.now();
    const seen = answer();
    if (!seen) return;
    const prev = result.shown.at(-1);
    if (prev && prev.header === seen.header && prev.rows === seen.rows) return;
    result.shown.push({ at: now - rowsAt, ...seen });
    clearTimeout(settledTimer);
    if (seen.header !== "Recherche…") settledTimer = setTimeout(done, settleMs);
  };
  const watch = new MutationObserver(note);
  const cap = setTimeout(done, maxMs);
  function done() {
    watch.disconnect();
    clearTimeout(cap);
    resolve();
  }
  watch.observe(document.querySelector(".sidebar"), { childList: true, subtree: true, characterData: true });
  note();
});
on = false;
// What the page's timeline says of the same start, from the rows: the search index's reading of the notes, the
// Markdown folder's first pass.
const timeline = {};
for (const name of ["tolvar:search-notes-read", "tolvar:mirror-pass"]) {
  const entry = performance.getEntriesByName(name)[0];
  if (entry) timeline[name] = [Math.round(entry.startTime - rowsAt), Math.round(entry.startTime + entry.duration - rowsAt)];
  // The notes the stored search index held as they are, and those sent with their texts.
  if (entry?.detail) timeline[name].push(entry.detail);
}
const records = [await recordsAtStart, await storedRecords()];
const settled = result.shown.at(-1);
const first = result.shown.find((s) => s.header === settled.header && s.rows === settled.rows);
return JSON.stringify({
  ...result,
  timeline,
  loadedAt,
  records,
  settled: settled.header,
  settledRows: Number(settled.rows.split(":")[0]),
  rightAt: settled.header === "Recherche…" ? null : first.at,
  before: result.shown.slice(0, result.shown.indexOf(first)).map((s) => `${s.header} (${Math.round(s.at)} ms)`),
});
