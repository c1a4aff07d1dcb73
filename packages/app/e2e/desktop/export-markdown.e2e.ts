/**
 * "Exporter en .md" in the real desktop window: the note view's menu saves the note's Markdown as a
 * file in the Downloads folder of the program's HOME.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { until } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());

const welcome = readFileSync(resolve(import.meta.dirname, "../../src/shell/fixtures/welcome.md"), "utf8");

const waitForFile = (path: string): Promise<string> =>
  until(`a file at ${path}`, () => (existsSync(path) ? readFileSync(path, "utf8") : ""), { intervalMs: 100 });

test("the first-run welcome note, opened from the sidebar, exports to Downloads", async () => {
  const title = "Bienvenue dans Tolvar Notes";
  await app.waitFor(() => document.querySelector(`.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]`) !== null);
  await app.run((t: string) => (document.querySelector(`.sidebar .tree-item.note[title="${t}"]`) as HTMLElement).click(), title);
  await app.waitFor(() => document.querySelector(".note-actions [aria-label=\"Plus d'actions\"]") !== null);
  await app.run(() => (document.querySelector(".note-actions [aria-label=\"Plus d'actions\"]") as HTMLElement).click());
  await app.waitFor(() => document.querySelector(".menu .menu-item") !== null);
  const labels = await app.run(() => Array.from(document.querySelectorAll(".menu .menu-item"), (b) => b.textContent));
  expect(labels).toContain("Exporter en .md");
  await app.run(() => {
    const item = Array.from(document.querySelectorAll<HTMLElement>(".menu .menu-item")).find((b) => b.textContent === "Exporter en .md");
    item!.click();
  });
  const text = await waitForFile(join(app.home, "Downloads", `${title}.md`));
  expect(text).toBe(welcome);
});
