import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { boardPrintHtml, cardBodyMarkdown, escapeBoardHtml } from "./boardPrint";
import type { BoardSnapshot, CardSnapshot } from "./records";

// Dates of the current year print without it: the cards below are dated in 2025.
beforeAll(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2025, 5, 1, 12));
});
afterAll(() => vi.useRealTimers());

const card = (patch: Partial<CardSnapshot>): CardSnapshot => ({
  id: "c", title: "Carte", content: "", done: false, labels: [], start: "", due: "", noteId: "", ...patch,
});

const board = (cards: CardSnapshot[], color = "vert", title = "Fait"): BoardSnapshot => ({
  id: "b", name: "B", createdAt: 0, columns: [{ id: "x", title, color, cards }],
});

test("escaping covers the four characters that matter in markup and attributes", () => {
  expect(escapeBoardHtml(`<a href="x">&</a>`)).toBe("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
});

test("a column: coloured dot, escaped title, card count; a colourless column has no dot", () => {
  expect(boardPrintHtml(board([], "vert", "<b>Fait</b>"))).toBe(
    '<div class="print-board"><div class="print-col"><h3><span class="print-dot" style="background:#3e8e5a"></span>&lt;b&gt;Fait&lt;/b&gt; <span class="print-count">0</span></h3></div></div>',
  );
  expect(boardPrintHtml(board([], ""))).toContain("<h3>Fait <span");
  expect(boardPrintHtml(board([], "orange"))).not.toContain("print-dot");
});

test.each([
  ["a bare card prints its title alone", card({}), '<div class="print-card"><strong>Carte</strong></div>'],
  [
    "sub-tasks only: progress in the meta, the excerpt as the body",
    card({ content: "- [x] un\n- [ ] deux" }),
    '<div class="print-card"><strong>Carte</strong><div class="print-card-meta">1/2</div><div class="print-card-body"><ul class="contains-task-list">\n' +
      '<li class="task-list-item enabled"><label><input class="task-list-item-checkbox" checked=""type="checkbox">un</label></li>\n' +
      '<li class="task-list-item enabled"><label><input class="task-list-item-checkbox"type="checkbox">deux</label></li>\n' +
      "</ul>\n</div></div>",
  ],
  [
    "done, labelled (unknown keys grey), due: faded, struck through, meta joined",
    card({ done: true, due: "2025-03-05", content: "a", labels: [{ color: "rouge", text: "x" }, { color: "url(evil)", text: "y" }], title: "<i>" }),
    '<div class="print-card" style="opacity:.55"><span class="print-dot" style="background:#e0637c"></span><span class="print-dot" style="background:#8a92a3"></span><strong style="text-decoration:line-through">&lt;i&gt;</strong><div class="print-card-meta">échéance 5 mars</div><div class="print-card-body"><p>a</p>\n</div></div>',
  ],
])("%s", (_name, c, expected) => {
  const html = boardPrintHtml(board([c]));
  expect(html.slice(html.indexOf("</h3>") + 5, -12)).toBe(expected);
});

test("a description keeps its lines and list items; raw markup stays text", () => {
  const html = boardPrintHtml(board([card({ content: "Sous-taches :\n\n- [ ] rediger\n- [x] valider\n\n<b>gras</b>" })]));
  const body = /<div class="print-card-body">([\s\S]*?)<\/div><\/div>/.exec(html)![1];
  expect(body.match(/<li\b/g)).toHaveLength(2);
  expect(body).toContain("<p>Sous-taches :</p>");
  expect(body).toContain("&lt;b&gt;gras&lt;/b&gt;");
  expect(body).not.toContain("<b>");
});

test.each([
  { name: "short: whole, trimmed", content: " - a\n- b \n", out: "- a\n- b" },
  { name: "long: cut between words with its line breaks", content: `- un\n- deux\n${"mot ".repeat(100)}`, out: `- un\n- deux\n${"mot ".repeat(72).trimEnd()}…` },
  { name: "one long word: cut at the limit", content: "x".repeat(400), out: `${"x".repeat(300)}…` },
])("the description's text: $name", ({ content, out }) => {
  expect(cardBodyMarkdown(content)).toBe(out);
  expect(cardBodyMarkdown(content).replace(/…$/, "").length).toBeLessThanOrEqual(300);
});

test("a due date outside the current year prints with its year, so a slip of the year shows", () => {
  const html = boardPrintHtml(board([card({ due: "9999-06-01" }), card({ due: "2026-01-15" })]));
  expect(html).toContain("échéance 1 juin 9999");
  expect(html).toContain("échéance 15 janv. 2026");
});
