import { expect, test } from "vitest";
import type { Page } from "playwright-core";
import { testLimitMs } from "./support/patience";
import { chromiumWithSources } from "./support/suite";
import { seededRandom } from "../src/testing/seededRandom";
import { minNotesToShare } from "../src/search/wordIndexClient";

// A first search index over a workspace large enough to share its words between workers: real workers, real
// message passing. Its answers are those of one index built at once, also after the build, through edits.

const suite = chromiumWithSources();

interface HarnessWindow {
  store: typeof import("../src/store");
  NoteSearchIndex: typeof import("../src/search/noteIndex").NoteSearchIndex;
  loadSearch: () => Promise<typeof import("../src/search")>;
}
declare const window: HarnessWindow & Window;

const queries = ["ma", "marito", "pon ca", "tre", "vi #lieu", "zéphyr"];

/** Answers of the page's search (once ready) and of an index built at once from the same notes, as note ids. */
const bothAnswers = (page: Page) =>
  page.evaluate(async (qs) => {
    const search = await window.loadSearch();
    const reference = new window.NoteSearchIndex();
    reference.rebuild(window.store.listNotes().map((note) => [note, window.store.getNoteContent(note.id)] as const));
    const ids = (rows: Array<{ note: { id: string } }>) => rows.map((row) => row.note.id);
    const out: Array<{ query: string; ours: string[]; reference: string[] }> = [];
    for (const query of qs) {
      const rows = await new Promise<Array<{ note: { id: string } }>>((resolve) => {
        const ask = () => {
          const answer = search.searchNotesIfReady(query);
          if (!answer) return;
          stop();
          resolve(answer);
        };
        const stop = search.subscribeSearchIndex(ask);
        ask();
      });
      out.push({ query, ours: ids(rows), reference: ids(reference.search(query)) });
    }
    return out;
  }, queries);

/** Notes of a few syllables (one word in twenty a tag), the same on every run. */
function seededNotes(count: number): Array<{ title: string; content: string }> {
  const syllables = ["ma", "ri", "to", "pon", "ca", "tre", "vi", "Ma", "lé"];
  const rand = seededRandom(7);
  const word = () => Array.from({ length: 1 + Math.floor(rand() * 3) }, () => syllables[Math.floor(rand() * syllables.length)]).join("");
  const text = (n: number) => Array.from({ length: n }, () => (rand() < 0.05 ? "#lieu" : word())).join(" ");
  return Array.from({ length: count }, () => ({ title: text(2), content: text(5 + Math.floor(rand() * 60)) }));
}

test("a first build of stored notes shared between workers answers as one index, then through edits", async () => {
  const context = await suite.browser.newContext();
  const seeding = await context.newPage();
  await seeding.goto(new URL("e2e/harness/search.html", suite.site.url).href);
  await seeding.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  await seeding.evaluate(async (notes) => {
    window.store.workspaceDoc.transact(() => {
      for (const note of notes) window.store.createNote(note);
    });
    await window.store.workspacePersistence.flush();
  }, seededNotes(minNotesToShare + 400));
  await seeding.close();

  const page = await context.newPage();
  // Eight cores as the page sees them, whatever the machine: the words are shared between four workers.
  await page.addInitScript(() => {
    Object.defineProperty(navigator, "hardwareConcurrency", { value: 8 });
    const Base = globalThis.Worker;
    const counted = window as unknown as { workersStarted: number };
    counted.workersStarted = 0;
    globalThis.Worker = class extends Base {
      constructor(...args: ConstructorParameters<typeof Worker>) {
        super(...args);
        counted.workersStarted++;
      }
    };
  });
  await page.goto(new URL("e2e/harness/search.html", suite.site.url).href);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  const first = await bothAnswers(page);
  for (const { query, ours, reference } of first) expect(ours, query).toEqual(reference);
  expect(first.filter((a) => a.ours.length > 0).length).toBeGreaterThanOrEqual(4);
  // The main worker, four helpers, and the fresh worker the main worker's index then moved to.
  expect(await page.evaluate(() => (window as unknown as { workersStarted: number }).workersStarted)).toBe(6);

  // After the build, changes reach the merged index: an edited note, a removed one, a new one.
  await page.evaluate(() => {
    const s = window.store;
    const [a, b] = s.listNotes();
    s.setNoteContent(a.id, "marito tre zéphyr");
    s.deleteNote(b.id);
    s.createNote({ title: "Nouvelle", content: "zéphyr pon ca" });
  });
  const later = await page.evaluate(() => window.store.listNotes().length);
  expect(later).toBe(minNotesToShare + 400);
  for (const { query, ours, reference } of await bothAnswers(page)) expect(ours, query).toEqual(reference);
  await context.close();
}, testLimitMs);
