/**
 * WebKit's storage process stops answering under the running window (held, as a hung process would be):
 * the page's writes neither commit nor fail. After a while the saved indicator says the changes are not
 * saved and why; once the process answers again what waited commits, the indicator says saved, and the
 * text is in the stored workspace at the next start.
 */
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, test } from "vitest";
import { helperPids, indicatorSaysSaved, startOnNotes, stored, typeIntoNewNote, typeText } from "../support/desktopNotes";

const homes: string[] = [];
afterAll(() => {
  for (const h of homes) rmSync(h, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

/** What the indicator shows and its title (the reason), read in the page. */
const indicator = () => {
  const pill = document.querySelector(".saved-indicator");
  return { label: pill?.textContent ?? "", title: pill?.getAttribute("title") ?? "" };
};

test("a storage that stops answering is told by the saved indicator, and the warning goes once it answers", async () => {
  const home = mkdtempSync(join(tmpdir(), "tolvar-stall-"));
  homes.push(home);
  let app = await startOnNotes(home);
  await typeIntoNewNote(app, "texte-avant-");
  await app.waitFor(indicatorSaysSaved);

  const [storage] = helperPids(app, "WebKitNetworkProcess");
  expect(storage).toBeGreaterThan(0);
  process.kill(storage, "SIGSTOP");
  try {
    expect(await typeText(app, "pendant-l-arret")).toBe(true);
    await app.waitFor(() => document.querySelector(".saved-indicator")?.textContent === "Non enregistré");
    const shown = await app.run(indicator);
    expect(shown.title).toMatch(/^Les modifications ne sont plus enregistrées depuis \d\d:\d\d:\d\d : le stockage du navigateur ne répond pas\.$/);
  } finally {
    process.kill(storage, "SIGCONT");
  }
  await app.waitFor(indicatorSaysSaved);
  expect((await app.run(indicator)).title).toBe("Sauvegarde automatique continue (CRDT)");
  await app.close();

  app = await startOnNotes(home);
  expect(await stored(app, "pendant-l-arret")).toBe(true);
  await app.close();
});
