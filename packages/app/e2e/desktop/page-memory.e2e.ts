/**
 * The page's memory in the real window: the program's extension is loaded into the page's process, and
 * memory the page let go of, which its engine would otherwise keep while the page rests, goes back to the
 * system; the engine's own check of that memory does not hold the page every 30 s.
 */
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, expect, test } from "vitest";
import { helperPids } from "../support/desktopNotes";
import { until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());

const anonMiB = (pid: number) => Number(/RssAnon:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))![1]) / 1024;

test("memory the page let go of is given back once it asks for a collection", async () => {
  const [page] = helperPids(app, "WebKitWebProcess");
  // 256 MiB of buffers held long enough to outlive the engine's young collections, then let go.
  await app.run(async () => {
    const kept: Uint8Array[] = [];
    for (let i = 0; i < 256; i++) {
      kept.push(new Uint8Array(1 << 20).fill(i));
      if (i % 32 === 31) await new Promise((ok) => setTimeout(ok, 20));
    }
    (window as unknown as { kept?: unknown }).kept = kept;
  });
  await app.run(() => {
    delete (window as unknown as { kept?: unknown }).kept;
  });
  const before = anonMiB(page);
  const held = await app.invoke<number | null>("plugin:webview|collect_garbage");
  expect(typeof held).toBe("number");
  expect(held).toBeGreaterThanOrEqual(0);
  // The buffers' bytes go back as the collector sweeps, soon after.
  await until("the page's buffers to be given back", () => anonMiB(page) < before - 128);
});

const mainThreadReadBytes = (pid: number) => Number(/rchar:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/task/${pid}/io`, "utf8"))![1]);

test("the page's main thread does not read its whole memory map while the page rests", async () => {
  // The engine's default check reads /proc/self/smaps on the page's main thread every 30 s, holding the
  // page (and every call it waits on) 40-100 ms once its heap is large. Resting, the thread reads almost
  // nothing else: well under a kilobyte a second.
  const [page] = helperPids(app, "WebKitWebProcess");
  const mapBytes = readFileSync(`/proc/${page}/smaps`, "utf8").length;
  const before = mainThreadReadBytes(page);
  await new Promise((ok) => setTimeout(ok, 40_000));
  expect(mainThreadReadBytes(page) - before).toBeLessThan(mapBytes / 2);
});
