// What a desktop bench measures inside the page while something runs: how long the main thread stays busy
// (the longest gap between two ticks of a short timer, less its delay: every task, style, layout and paint in
// between) and how long a keystroke takes to reach the screen (a character typed into the open note's editor
// at a steady pace, from the moment it was due to the next painted frame: a busy main thread delays both the
// keystroke and its paint).
export const pageProbes = `
window.__probe = (() => {
  const view = () => { const c = document.querySelector(".note-view .cm-content"); return c?.cmTile?.view ?? c?.cmView?.view ?? null; };
  const afterPaint = () => new Promise((r) => requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => r(); ch.port2.postMessage(0); }));
  let run = null;
  return {
    view,
    start(keyEveryMs = 50, tickMs = 4) {
      const r = (run = { on: true, gaps: [], keys: [] });
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        r.gaps.push(now - last - tickMs);
        last = now;
        if (r.on) setTimeout(tick, tickMs);
      };
      setTimeout(tick, tickMs);
      let due = performance.now() + keyEveryMs;
      const key = async () => {
        if (!r.on) return;
        const v = view();
        if (v) {
          v.dispatch({ changes: { from: v.state.doc.length, insert: "a" }, userEvent: "input.type" });
          await afterPaint();
          r.keys.push(performance.now() - due);
        }
        due = Math.max(due + keyEveryMs, performance.now());
        setTimeout(key, Math.max(0, due - performance.now()));
      };
      setTimeout(key, keyEveryMs);
    },
    stop() {
      const r = run;
      r.on = false;
      const sorted = [...r.keys].sort((a, b) => a - b);
      return {
        longestMs: Math.max(0, ...r.gaps),
        keys: sorted.length,
        keyP50: sorted[Math.floor(sorted.length / 2)] ?? NaN,
        keyP95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? NaN,
      };
    },
  };
})();`;
