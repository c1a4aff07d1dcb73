/**
 * What the window showed survives the program's end: an edit typed into a new note and followed at once
 * by the window's close, SIGTERM, SIGINT, SIGHUP, SIGUSR1 or SIGUSR2 is in the stored workspace at the next start with the
 * same HOME — also while WebKit's storage process is held up — and so is an edit the saved indicator
 * called saved before a SIGKILL. The trials of one profile run as a
 * chain: each start first looks for the previous trial's text in the stored workspace, then makes its own.
 */
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { startOnNotes as start, stored, typeIntoNewNote } from "../support/desktopNotes";
import { until } from "../support/patience";
import type { DesktopApp } from "../support/webdriver";

// Three hand-overs per ending in CI; TOLVAR_QUIT_REPEATS=10 or more for a deliberate hunt.
const repeats = Number(process.env.TOLVAR_QUIT_REPEATS ?? 3);
const homes: string[] = [];
afterAll(() => {
  for (const h of homes) rmSync(h, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

type Ending =
  | "window close"
  | "SIGTERM"
  | "SIGKILL once saved"
  | "window close, storage paused"
  | "SIGTERM, storage paused"
  | "SIGINT, storage paused"
  | "SIGHUP, storage paused"
  | "SIGUSR1, storage paused"
  | "SIGUSR2, storage paused";

/** Running and not a zombie waiting for the driver to reap it. */
function alive(pid: number): boolean {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}


/** The window's own close, as its close button does; the answer may be cut off by the window going. */
async function closeWindow(app: DesktopApp): Promise<void> {
  await app.invoke("__test_close_window").catch(() => {});
}

/** WebKit's storage process of this program (it holds the page's IndexedDB). */
function storageProcess(app: DesktopApp): number {
  const out = execFileSync("pgrep", ["-P", String(app.pid), "-f", "WebKitNetworkProcess"], { encoding: "utf8" });
  return Number(out.trim().split("\n")[0]);
}

/**
 * The machine at its busiest, made certain: the page's writes wait in the pipe to a storage process that
 * does not run. It is let go half a second after the end was asked for, well inside the host's wait.
 */
function pauseStorage(app: DesktopApp): number {
  const storage = storageProcess(app);
  process.kill(storage, "SIGSTOP");
  return storage;
}

async function end(app: DesktopApp, how: Ending, pausedStorage: number | null): Promise<void> {
  if (pausedStorage !== null) {
    try {
      if (how.startsWith("SIG")) process.kill(app.pid, how.split(",")[0] as NodeJS.Signals);
      else await closeWindow(app);
      await new Promise((r) => setTimeout(r, 500));
    } finally {
      process.kill(pausedStorage, "SIGCONT");
    }
  } else if (how === "window close") {
    await closeWindow(app);
  } else if (how === "SIGTERM") {
    process.kill(app.pid, "SIGTERM");
  } else {
    // The indicator's word is the promise: once it says saved, even a SIGKILL loses nothing.
    await app.waitFor(() => /^Enregistré · /.test(document.querySelector(".saved-indicator")?.textContent ?? ""));
    process.kill(app.pid, "SIGKILL");
  }
  // The program ends by itself, well before the driver's session is cut.
  await until(`the program to end after ${how}`, () => !alive(app.pid));
  await app.close();
}

describe("ending the program", () => {
  test.each<Ending>([
    "window close",
    "SIGTERM",
    "SIGKILL once saved",
    "window close, storage paused",
    "SIGTERM, storage paused",
    "SIGINT, storage paused",
    "SIGHUP, storage paused",
    // Sent from outside, they end the program by default (and SIGUSR1 runs the JavaScript engine's own
    // handler): the way out must be the same as for SIGTERM.
    "SIGUSR1, storage paused",
    "SIGUSR2, storage paused",
  ])(
    "an edit followed at once by %s is stored",
    async (how) => {
      const home = mkdtempSync(join(tmpdir(), "tolvar-quit-"));
      homes.push(home);
      const lost: string[] = [];
      let previous: string | null = null;
      for (let trial = 0; trial <= repeats; trial++) {
        const app = await start(home);
        if (previous !== null && !(await stored(app, previous))) lost.push(previous);
        if (trial === repeats) {
          await app.close();
          break;
        }
        previous = `texte-${how.replace(/\W/g, "")}-${trial}-${Math.random().toString(36).slice(2)}`;
        const paused = how.endsWith("storage paused") ? pauseStorage(app) : null;
        await typeIntoNewNote(app, previous);
        // Nothing can commit: the indicator must not call the edit saved.
        if (paused !== null) await app.waitFor(() => document.querySelector(".saved-indicator")?.textContent === "Enregistrement…");
        await end(app, how, paused);
      }
      expect(lost, `lost after ${how}`).toEqual([]);
    },
  );
});
