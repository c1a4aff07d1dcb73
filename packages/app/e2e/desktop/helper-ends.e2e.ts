/**
 * One of WebKit's processes ends under the running window while the user types: the page's process (it is
 * reloaded, and says so) or the storage process (the page opens its database again, without reloading). Either way nothing
 * the saved indicator called saved is lost, nor anything typed once the page came back or its database
 * reopened: after the program's own end and a new start, it is all in the stored workspace.
 */
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { until } from "../support/patience";
import {
  helperPids, indicatorSaysSaved, openAndCloseHistory, startOnNotes, storedAll, storedVersions, typeIntoNewNote,
} from "../support/desktopNotes";
import type { DesktopApp } from "../support/webdriver";

const homes: string[] = [];
afterAll(() => {
  for (const h of homes) rmSync(h, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});
function newHome(): string {
  const home = mkdtempSync(join(tmpdir(), "tolvar-helpers-"));
  homes.push(home);
  return home;
}

const word = (tag: string, n: number) => `mot-${tag}-${n}-`;

/**
 * Types words into the open editor from inside the page, one every 250 ms (writes come to rest between
 * them), until stopped; records, before each word, how many of the earlier ones the indicator called saved.
 */
function startTyping(app: DesktopApp, tag: string): Promise<void> {
  return app.run((t: string) => {
    const w = window as unknown as { __typing?: { n: number; saved: number; timer: number } };
    const state = { n: 0, saved: 0, timer: 0 };
    w.__typing = state;
    state.timer = window.setInterval(() => {
      if (/^Enregistré · /.test(document.querySelector(".saved-indicator")?.textContent ?? "")) state.saved = state.n;
      const editor = document.querySelector(".cm-content") as HTMLElement | null;
      if (!editor) return;
      editor.focus();
      document.execCommand("insertText", false, `mot-${t}-${state.n}-`);
      state.n++;
    }, 250);
  }, tag);
}

/** Stops the typing; answers how many words were typed and how many the indicator called saved. */
function typingState(app: DesktopApp, stop = false): Promise<{ n: number; saved: number }> {
  return app.run((s: boolean) => {
    const state = (window as unknown as { __typing: { n: number; saved: number; timer: number } }).__typing;
    if (s) clearInterval(state.timer);
    return { n: state.n, saved: state.saved };
  }, stop);
}

/** Words of `tag` from..to-1 that the stored workspace lacks. */
async function missing(app: DesktopApp, tag: string, from: number, to: number): Promise<string[]> {
  const words = Array.from({ length: to - from }, (_, i) => word(tag, from + i));
  const found = await storedAll(app, words);
  return words.filter((_, i) => !found[i]);
}

/** Running and not a zombie waiting for the driver to reap it. */
function isAlive(pid: number): boolean {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

function kill(pids: number[]): void {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      /* ended meanwhile */
    }
  }
}

describe("WebKit's processes ending under the window", () => {
  // The driver ends its session when the page's process ends, so the reloaded page cannot be driven from
  // here: the host's word that it reloaded, and the stored workspace after a new start, are what is checked
  // (the notice the reloaded page shows is tested with the page's own tests).
  test("the page's process: the page is reloaded, and nothing the indicator called saved is lost", async () => {
    let app = await startOnNotes(newHome());
    await typeIntoNewNote(app, "texte-avant-");
    await startTyping(app, "a");
    await until("words typed and called saved", async () => (await typingState(app)).saved >= 3);
    const pages = helperPids(app, "WebKitWebProcess");
    expect(pages.length).toBeGreaterThan(0);
    // The last count seen before the end: at least that many words were called saved.
    const before = await typingState(app);
    kill(pages);
    await until("the host to reload the page", () => app.log().includes("the page of window main ended; it is reloaded"));
    await until("a new page process", () => helperPids(app, "WebKitWebProcess").some((p) => !pages.includes(p)));
    // The reloaded page answers the way out like the first one did: the program ends by itself.
    process.kill(app.pid, "SIGTERM");
    await until("the program to end", () => !isAlive(app.pid));
    await app.close();

    app = await startOnNotes(app.home);
    expect(await missing(app, "a", 0, before.saved)).toEqual([]);
    expect(await storedAll(app, ["texte-avant-"])).toEqual([true]);
    await app.close();
  });

  // Here too the driver ends its session, while the page goes on: its own typing goes on through the gap
  // and after the reopen, and the stored words, read after a new start, must be one unbroken run from the
  // first word to well past the end of the storage process.
  // WebKit refuses every later open in the page's own document once its storage process ended: the page
  // reopens through a new frame, which reaches the new process. The version history, open before the end
  // too, comes back the same way: the version the way out records holds words typed after the gap.
  test("the storage process: the page opens its databases again and no word typed before, during or after the gap is lost", async () => {
    let app = await startOnNotes(newHome());
    await typeIntoNewNote(app, "texte-avant-");
    await app.waitFor(indicatorSaysSaved);
    await openAndCloseHistory(app);
    expect(await storedVersions(app)).toEqual([]);
    await startTyping(app, "c");
    await until("words typed and called saved", async () => (await typingState(app)).saved >= 3);
    const storage = helperPids(app, "WebKitNetworkProcess");
    expect(storage.length).toBeGreaterThan(0);
    const before = await typingState(app);
    kill(storage);
    await until("a new storage process", () => helperPids(app, "WebKitNetworkProcess").some((p) => !storage.includes(p)));
    // Words keep coming for a while (one every 250 ms) once the storage is back, then the program ends:
    // this is how long the user goes on typing, not a wait for anything.
    await new Promise((r) => setTimeout(r, 8000));
    process.kill(app.pid, "SIGTERM");
    await until("the program to end", () => !isAlive(app.pid));
    await app.close();

    app = await startOnNotes(app.home);
    const words = Array.from({ length: before.n + 400 }, (_, i) => word("c", i));
    const found = await storedAll(app, words);
    const run = found.indexOf(false) === -1 ? found.length : found.indexOf(false);
    // Nothing missing inside the run, nothing stored past a missing word, and the run goes past the gap.
    expect(found.slice(run).filter(Boolean)).toEqual([]);
    expect(run).toBeGreaterThan(before.n + 4);
    // No version was due before the end (the note changed every 250 ms): the one there was recorded on the
    // way out, long after the storage process ended, and holds an unbroken run of words from past the gap.
    const versions = (await storedVersions(app)).filter((v) => v.startsWith("texte-avant-"));
    expect(versions.length).toBeGreaterThan(0);
    const newest = versions[0];
    let inVersion = 0;
    while (newest.includes(word("c", inVersion))) inVersion++;
    expect(newest.includes(word("c", inVersion + 1))).toBe(false);
    expect(inVersion).toBeGreaterThan(before.n + 4);
    await app.close();
  });
});
