/**
 * The real window under Xvfb: its geometry and hints as the X server sees them, the page rendered from the
 * embedded table on the secure local origin, storage surviving a restart, and downloads landing in the
 * user's Downloads folder without overwriting anything.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

// Each launch of the real window can take tens of seconds on a loaded machine.

const x = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8" });

function mainWindowId(pid: number): string {
  const ids = x("xdotool", "search", "--sync", "--pid", String(pid), "--name", "^Tolvar Notes$").trim().split("\n");
  return ids[ids.length - 1];
}

describe("the window", () => {
  let app: DesktopApp;
  afterAll(async () => app?.close());

  it("opens titled, 1280×820, centred, with a 720×480 minimum and a 32×32 icon, showing the page", async () => {
    app = await launchDesktop();
    await app.waitFor(() => document.body.childElementCount > 0);
    const id = mainWindowId(app.pid);
    const info = x("xwininfo", "-id", id);
    const num = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)![1]);
    const root = x("xwininfo", "-root");
    const rootW = Number(/Width:\s+(\d+)/.exec(root)![1]);
    const rootH = Number(/Height:\s+(\d+)/.exec(root)![1]);
    expect([num("Width"), num("Height")]).toEqual([1280, 820]);
    expect(num("Absolute upper-left X")).toBe(Math.floor((rootW - 1280) / 2));
    expect(num("Absolute upper-left Y")).toBe(Math.floor((rootH - 820) / 2));
    const props = x("xprop", "-id", id, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_ICON");
    expect(props).toContain('_NET_WM_NAME(UTF8_STRING) = "Tolvar Notes"');
    expect(props).toMatch(/program specified minimum size: 720 by 480/);
    expect(props).toMatch(/Icon \(32 x 32\)/);

    const page = await app.run(() => ({
      href: location.href,
      secure: isSecureContext,
      uuid: typeof crypto.randomUUID === "function" && /^[0-9a-f-]{36}$/.test(crypto.randomUUID()),
      hasShell: "__TOLVAR_SHELL__" in window,
    }));
    expect(page).toEqual({ href: "tolvar://localhost/", secure: true, uuid: true, hasShell: true });

    // A rendered page, not a blank view: many distinct colours, once the web view has painted (on a busy
    // machine the first pictures can still be blank).
    const shot = join(app.home, "window.png");
    await until("the page painted in the window", async () => {
      writeFileSync(shot, await app.screenshot());
      return Number(x("convert", shot, "-format", "%k", "info:")) > 20;
    }, { intervalMs: 200 });
  });

  it("stays on the local origin when the page tries to leave", async () => {
    await app.run(() => {
      location.href = "http://127.0.0.1:9/elsewhere";
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.url()).toBe("tolvar://localhost/");
  });
});

describe("storage", () => {
  it("keeps localStorage and IndexedDB (Blob values too) across a restart, in the fixed folder under the data directory", async () => {
    const home = mkdtempSync(join(tmpdir(), "tolvar-storage-"));
    try {
      const first = await launchDesktop({ home });
      await first.waitFor(() => true);
      await first.run(async () => {
        localStorage.setItem("tolvar.e2e", "gardé");
        await new Promise<void>((ok, fail) => {
          const req = indexedDB.open("tolvar-e2e", 1);
          req.onupgradeneeded = () => req.result.createObjectStore("kv");
          req.onsuccess = () => {
            const tx = req.result.transaction("kv", "readwrite");
            tx.objectStore("kv").put({ n: 42 }, "k");
            // The workspace keeps its large records as Blobs.
            tx.objectStore("kv").put(new Blob([new Uint8Array(300_000).fill(7)]), "b");
            tx.oncomplete = () => {
              req.result.close();
              ok();
            };
            tx.onerror = () => fail(tx.error);
          };
          req.onerror = () => fail(req.error);
        });
      });
      await first.close();
      expect(existsSync(join(home, ".local/share/io.tolvar.notes/webview"))).toBe(true);

      const second = await launchDesktop({ home });
      await second.waitFor(() => true);
      const got = await second.run(async () => {
        const ls = localStorage.getItem("tolvar.e2e");
        const read = (key: string) =>
          new Promise<unknown>((ok, fail) => {
            const req = indexedDB.open("tolvar-e2e", 1);
            req.onsuccess = () => {
              const get = req.result.transaction("kv").objectStore("kv").get(key);
              get.onsuccess = () => ok(get.result);
              get.onerror = () => fail(get.error);
            };
            req.onerror = () => fail(req.error);
          });
        const idb = await read("k");
        const blob = (await read("b")) as Blob;
        const bytes = new Uint8Array(await blob.arrayBuffer());
        return { ls, idb, blob: [bytes.length, bytes.every((b) => b === 7)] };
      });
      await second.close();
      expect(got).toEqual({ ls: "gardé", idb: { n: 42 }, blob: [300_000, true] });
    } finally {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});

describe("downloads", () => {
  it("saves a blob download into Downloads and never overwrites an existing file", async () => {
    const app = await launchDesktop();
    try {
      await app.waitFor(() => true);
      const downloads = join(app.home, "Downloads");
      const save = () =>
        app.run(() => {
          const a = document.createElement("a");
          a.href = URL.createObjectURL(new Blob(["# Titre\n"], { type: "text/markdown" }));
          a.download = "note.md";
          document.body.appendChild(a);
          a.click();
          a.remove();
        });
      const waitFiles = async (n: number) => {
        const whole = () =>
          existsSync(downloads) ? readdirSync(downloads).filter((f) => readFileSync(join(downloads, f), "utf8") === "# Titre\n") : [];
        // On time-out, what is there, for the failure to show.
        return until(`${n} downloads`, () => (whole().length >= n ? whole().sort() : null), { intervalMs: 100 }).catch(() =>
          existsSync(downloads) ? readdirSync(downloads).sort() : [],
        );
      };
      await save();
      expect(await waitFiles(1)).toEqual(["note.md"]);
      await save();
      expect(await waitFiles(2)).toEqual(["note (1).md", "note.md"]);
      expect(await app.url()).toBe("tolvar://localhost/");
    } finally {
      await app.close();
    }
  });
});
