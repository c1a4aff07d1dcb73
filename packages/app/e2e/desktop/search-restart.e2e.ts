/**
 * The search index kept between sessions in the real desktop window: the word index's worker stores it in its
 * own database over the program's page scheme, and after a restart the index is taken up from there (no note's
 * words indexed again) and answers the query typed in the sidebar.
 */
import { afterAll, expect, test } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

const profile = mkdtempSync(join(tmpdir(), "tolvar-search-restart-"));
let app: DesktopApp | undefined;
afterAll(async () => {
  await app?.close();
  rmSync(profile, { recursive: true, force: true });
});

/** Types a word of the first-run welcome note into the sidebar's search box; answers once the results list it. */
async function searchWelcome(window: DesktopApp) {
  await window.waitFor(() => document.querySelector('.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]') !== null);
  await window.run(() => {
    const input = document.querySelector<HTMLInputElement>(".search-box input")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "synchronisation");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await window.waitFor(() =>
    [...document.querySelectorAll(".search-result .result-title")].some((e) => e.textContent?.startsWith("Bienvenue dans Tolvar Notes")),
  );
}

test("after a restart the stored index answers, without indexing the notes again", async () => {
  app = await launchDesktop({ home: profile });
  await searchWelcome(app);
  // The worker wrote its index (once the first build was in).
  await app.waitFor(() => performance.getEntriesByName("tolvar:search-index-saved").length > 0);
  await app.close();

  app = await launchDesktop({ home: profile });
  await searchWelcome(app);
  const read = await app.run(() => {
    const entry = performance.getEntriesByName("tolvar:search-notes-read")[0] as PerformanceMeasure | undefined;
    return (entry?.detail ?? null) as { kept: number; sent: number } | null;
  });
  expect(read?.sent).toBe(0);
  expect(read?.kept).toBeGreaterThan(0);
  const databases = await app.run(async () => (await indexedDB.databases()).map((db) => db.name));
  expect(databases).toContain("tolvar-search-index");
});
