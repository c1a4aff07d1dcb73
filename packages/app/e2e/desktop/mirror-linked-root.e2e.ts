/**
 * A notes folder that is a link (to another disk, a synced folder) is mirrored like any other in the real
 * window: its files come in as notes, and the mirror writes beneath the folder the link names.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
let home: string;
let real: string;
beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), "tolvar-desktop-"));
  real = join(home, "Synchro", "Notes");
  mkdirSync(join(real, "Projets"), { recursive: true });
  writeFileSync(join(real, "Projets", "Dehors.md"), "# Dehors\nvenu du dossier lié\n");
  mkdirSync(join(home, "Documents"), { recursive: true });
  symlinkSync(real, join(home, "Documents", "TolvarNotes"));
  app = await launchDesktop({ home });
});
afterAll(async () => app?.close());

test("a linked notes folder: its files become notes and the mirror writes beneath it", async () => {
  // The pass marks the folder it mirrors, in the folder the link names.
  await expect.poll(() => existsSync(join(real, ".tolvar-mirror")), { timeout: 60_000, interval: 200 }).toBe(true);
  await app.waitFor(() => document.body.innerText.includes("Dehors"));
  expect(lstatSync(join(home, "Documents", "TolvarNotes")).isSymbolicLink()).toBe(true);
  expect(readdirSync(join(real, "Projets"))).toContain("Dehors.md");
  expect(await app.run(() => document.querySelectorAll(".mirror-notice").length)).toBe(0);
});
