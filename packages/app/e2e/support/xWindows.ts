import { execFileSync, spawnSync } from "node:child_process";

/**
 * The program's windows as the X server sees them, on one display (the suites' shared one unless a suite
 * brings its own): which are shown, their size, which are dialogs.
 */
export interface XWindows {
  /** The program's shown windows, each with its area in pixels. */
  shown(): Map<string, number>;
  /** Whether GTK marked the window a dialog (not the main window, a tooltip or a popup of either). */
  isDialog(id: string): boolean;
}

export function xWindows(pid: () => number, env: NodeJS.ProcessEnv = process.env): XWindows {
  return {
    shown() {
      const found = new Map<string, number>();
      for (const id of searchShown(pid(), env)) {
        let info: string;
        try {
          info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], env });
        } catch {
          continue; // listed, then destroyed or unmapped before the query: not a window to use
        }
        const size = (label: string) => Number(new RegExp(`${label}:\\s+(\\d+)`).exec(info)?.[1] ?? 0);
        if (/Map State: IsViewable/.test(info)) found.set(id, size("Width") * size("Height"));
      }
      return found;
    },
    isDialog(id) {
      try {
        const type = execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], env });
        return type.includes("_NET_WM_WINDOW_TYPE_DIALOG");
      } catch {
        return false; // gone meanwhile
      }
    },
  };
}

/**
 * The ids xdotool lists for the program's viewable windows. Its search walks every window on the display,
 * and one destroyed during the walk (a dialog closing, another program's window) ends it on an X error
 * with nothing listed: that is no answer, not "no window", so the search is made again.
 */
function searchShown(pid: number, env: NodeJS.ProcessEnv): string[] {
  let last = "";
  for (let attempt = 0; attempt < 100; attempt++) {
    const search = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", ""], { encoding: "utf8", env });
    if (search.status === 0) return search.stdout.trim().split("\n").filter(Boolean);
    last = search.stderr.trim();
    if (search.status === 1 && last === "") return []; // a search that found nothing says nothing
  }
  throw new Error(`xdotool could not list the windows: ${last}`);
}
