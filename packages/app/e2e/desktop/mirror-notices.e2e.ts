/**
 * What the Markdown mirror could not do is shown in the real desktop window, in French, once: a note file
 * that isn't UTF-8 text gets a notice naming it below the mirror folder, without the home folder's path;
 * closed, it stays closed through later passes while the file is as it was.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
let home: string;
beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), "tolvar-desktop-"));
  mkdirSync(join(home, "Documents", "TolvarNotes"), { recursive: true });
  writeFileSync(join(home, "Documents", "TolvarNotes", "Latin.md"), Buffer.from([0xc9, 0x74, 0xe9, 0x0a]));
  app = await launchDesktop({ home });
});
afterAll(async () => app?.close());

/** Completed passes since the counter was installed: each leaves a measure on the page's timeline. */
const passes = () => app.run(() => (window as unknown as { __passes: number }).__passes);

test("a file that isn't UTF-8 is told once in the window", async () => {
  await app.waitFor(() => document.querySelector(".mirror-notice") !== null);
  const texts = await app.run(() => Array.from(document.querySelectorAll(".mirror-notice-text"), (e) => e.textContent));
  // The path once, below the mirror folder; the host's reason without its absolute path.
  expect(texts).toEqual(["Le fichier « Latin.md » de Documents/TolvarNotes n'est pas repris dans les notes : le fichier n'est pas un texte UTF-8 valide."]);
  expect(texts.join("")).not.toContain(home);

  // Closed, and passes run again (each completed pass replaces the one measure on the timeline): not told again.
  await app.run(() => {
    const w = window as unknown as { __passes: number };
    w.__passes = 0;
    new PerformanceObserver((list) => {
      w.__passes += list.getEntries().filter((e) => e.name === "tolvar:mirror-pass").length;
    }).observe({ type: "measure" });
    (document.querySelector(".mirror-notice-close") as HTMLElement).click();
  });
  for (let i = 0; i < 2; i++) {
    const before = await passes();
    await app.run(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(passes).toBeGreaterThan(before);
  }
  expect(await app.run(() => document.querySelectorAll(".mirror-notice").length)).toBe(0);
});
