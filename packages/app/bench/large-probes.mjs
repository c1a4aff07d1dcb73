// What the large-workspace bench asks the page through the inspector. Each expression answers a JSON value
// (a promise is awaited); every wait inside the page is bounded.
const usableTest = `Boolean(document.querySelector(".sidebar .tree-item.note") &&
  document.querySelector(".dashboard-view, .note-view .cm-content, .graph-page"))`;

/**
 * Watches for the usable window (the sidebar's note rows and the first view, then a painted frame) from the
 * moment the bench's inspector reaches the page, and answers its time on the epoch clock once it came, null
 * before; \`late\` says the page was already usable when the watch began (the figure is then an upper bound).
 */
export const usableExpr = `(() => {
  if (!window.__usable) {
    const u = (window.__usable = { at: null, late: false });
    const usable = () => ${usableTest};
    const seen = () => requestAnimationFrame(() => { u.at ??= performance.timeOrigin + performance.now(); });
    if (usable()) { u.late = true; seen(); }
    else {
      const watch = new MutationObserver(() => { if (usable()) { watch.disconnect(); seen(); } });
      watch.observe(document, { subtree: true, childList: true });
    }
  }
  return window.__usable.at === null ? null : window.__usable;
})()`;

/**
 * Installs `window.__large`: a gap probe (the longest gap between two ticks of a 4 ms timer, less the delay:
 * the longest stretch the main thread was held) and the three timed actions, each answering its time from
 * the action to the next painted frame showing its answer, the longest gap meanwhile and what it waited for.
 */
export const installProbes = `
window.__large ??= (() => {
  const afterPaint = () => new Promise((r) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); }));
  const until = async (test, maxMs) => {
    const t0 = performance.now();
    for (;;) {
      const v = test();
      if (v) return v;
      if (performance.now() - t0 > maxMs) return null;
      await new Promise((r) => setTimeout(r, 5));
    }
  };
  let gaps = null;
  const startGaps = () => {
    const r = { on: true, longest: 0 };
    let last = performance.now();
    const tick = () => { const now = performance.now(); r.longest = Math.max(r.longest, now - last - 4); last = now; if (r.on) setTimeout(tick, 4); };
    setTimeout(tick, 4);
    return r;
  };
  const setInput = (input, value) => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const key = (k, extra = {}) => (document.activeElement ?? document.body).dispatchEvent(
    new KeyboardEvent("keydown", { key: k, ctrlKey: true, bubbles: true, cancelable: true, ...extra }));
  const timed = async (act, answered, maxMs) => {
    const g = startGaps();
    const t0 = performance.now();
    act();
    const answer = await until(answered, maxMs);
    await afterPaint();
    const ms = performance.now() - t0;
    g.on = false;
    return { ms, longestMs: g.longest, answered: Boolean(answer), answer: typeof answer === "string" ? answer : undefined };
  };
  /** A title of a note in the middle of the sidebar's list, and a word of it, to look for. */
  const sample = () => {
    const rows = [...document.querySelectorAll(".sidebar .tree-item.note .tree-name")].map((r) => r.textContent.trim()).filter((t) => t.length > 6);
    const title = rows[rows.length >> 1] ?? "";
    const word = title.split(/[^\\p{L}\\p{N}]+/u).filter((w) => w.length >= 5).sort((a, b) => b.length - a.length)[0] ?? title;
    return { title, word };
  };
  return {
    startGaps() { gaps = startGaps(); return true; },
    stopGaps() { if (!gaps) return -1; gaps.on = false; return gaps.longest; },
    sample,
    graph: (maxMs) => timed(
      () => key("G", { shiftKey: true }),
      () => Number(document.querySelector(".graph-canvas")?.getAttribute("data-drawn") ?? 0) > 0 || document.querySelector(".graph-nodes .node") ? "drawn" : null,
      maxMs),
    palette: async (title, maxMs) => {
      if (!document.querySelector(".palette input")) key("k");
      const input = await until(() => document.querySelector(".palette input"), maxMs);
      if (!input) return { ms: NaN, longestMs: NaN, answered: false };
      await afterPaint();
      const r = await timed(() => setInput(input, title),
        () => [...document.querySelectorAll(".palette-row .palette-label")].some((l) => l.textContent === title) ? "listed" : null, maxMs);
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      return r;
    },
    search: async (word, maxMs) => {
      const input = document.querySelector(".search-box input");
      if (!input) return { ms: NaN, longestMs: NaN, answered: false };
      const seen = new Set();
      const header = () => document.querySelector(".sidebar .section-title")?.textContent ?? "";
      return { ...(await timed(() => setInput(input, word), () => {
        const h = header();
        seen.add(h);
        return /^[1-9]\\d* résultat/.test(h) ? h : null;
      }, maxMs)), headers: [...seen].slice(0, 4) };
    },
  };
})(), true`;

/**
 * The import's progress, cheap enough to ask every few seconds at 50,000 notes (no stored record is read):
 * completed mirror passes, the notes the dashboard counts, and the stored document's record count.
 */
export const importProgressExpr = `(() => {
  const passes = performance.getEntriesByName("tolvar:mirror-pass").length;
  const notes = Number(document.querySelector(".stat-tile.tone-accent .stat-tile-value")?.textContent ?? -1);
  return new Promise((ok) => {
    const open = indexedDB.open("tolvar-notes-workspace");
    open.onupgradeneeded = () => open.transaction.abort();
    open.onerror = () => ok({ passes, notes, records: -1 });
    open.onsuccess = () => {
      const db = open.result;
      const count = db.transaction("updates").objectStore("updates").count();
      count.onsuccess = () => { db.close(); ok({ passes, notes, records: count.result }); };
      count.onerror = () => { db.close(); ok({ passes, notes, records: -1 }); };
    };
  });
})()`;
