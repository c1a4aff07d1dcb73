import { IterMode, TreeFragment, type Tree } from "@lezer/common";
import type { MarkdownParser } from "@lezer/markdown";
import { describe, expect, it, vi } from "vitest";
import { gfmMarkdownParser } from "./gfmTables";
import { reusingMarkdownLanguage } from "./markdownReuse";
import { randomEdit } from "./testParse";
import { seededRandom } from "../testing/seededRandom";

vi.setConfig({ testTimeout: 120_000 });

const parser = reusingMarkdownLanguage.parser as MarkdownParser;

/** Every named node with its range: what the editor's drawing reads from the tree. */
function outline(tree: Tree): string {
  const out: string[] = [];
  tree.iterate({ mode: IterMode.IgnoreMounts, enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out.join("\n");
}

/** One long paragraph, line after line, with the inline marks that pair across lines. */
function longParagraph(lines: number, seed: number): string {
  const rand = seededRandom(seed);
  const bits = ["mot", "*gras*", "_souligné_", "`code`", "[lien](https://exemple.fr)", "[[Note]]", "~~barré~~", "nom_de_variable", "<b>", "a * b", "\\*", "x^2^", "H~2~O", "&amp;", "www.exemple.fr", "#tag"];
  const out: string[] = [];
  for (let i = 0; i < lines; i++) {
    const words = [`${i}`];
    for (let j = 0; j < 6; j++) words.push(bits[Math.floor(rand() * bits.length)]);
    out.push(words.join(" ") + (i % 50 === 7 ? "  " : ""));
  }
  return out.join("\n") + "\n";
}

describe("a long paragraph parsed again around its changes", () => {
  it("gives the tree of a fresh parse through random edits, marks left open included", () => {
    // Marks that open something far away, line breaks that split the paragraph, blocks that interrupt it.
    const pieces = ["x", "*", "**", "_", "`", "``", "[", "]", "](u)", "<", "<!--", "-->", "~~", "\n", "\n\n", "\n# T\n", "\n    ", "\\", "  \n", "\n===\n"];
    const rand = seededRandom(3);
    let doc = "# Journal\n\n" + longParagraph(1500, 5) + "\nFin.\n";
    let fragments = TreeFragment.addTree(parser.parse(doc));
    for (let step = 0; step < 150; step++) {
      ({ text: doc, fragments } = randomEdit(doc, fragments, rand, pieces, 40));
      // Now and then a second change before the parse, as a peer's update and a key together.
      if (step % 5 === 0) ({ text: doc, fragments } = randomEdit(doc, fragments, rand, pieces, 40));
      const tree = parser.parse(doc, fragments);
      expect(outline(tree), `step ${step}`).toBe(outline(gfmMarkdownParser.parse(doc)));
      fragments = TreeFragment.addTree(tree, fragments);
    }
  });

  // A mark left open far before the change, and the change that closes it (or the other way round).
  const plain = Array.from({ length: 2000 }, (_, i) => `ligne ${i} du journal, rien de spécial`);
  const withLine = (n: number, text: string) => plain.map((l, i) => (i === n ? `${l} ${text}` : l)).join("\n") + "\n";
  it.each([
    ["a backtick", "` début", "fin `"],
    ["an asterisk", "*début", "fin*"],
    ["an underscore", "_début", "fin_"],
    ["a strike-through", "~~début", "fin~~"],
    ["a link's bracket", "[début", "](https://exemple.fr)"],
    ["an HTML comment", "<!-- début", "fin -->"],
  ])("%s left open far before the change, then closed, gives the tree of a fresh parse", (_name, open, close) => {
    for (const [openAt, closeAt] of [
      [100, 1500],
      [1500, 100],
    ]) {
      const doc = withLine(openAt, openAt < closeAt ? open : close);
      const at = doc.indexOf(`ligne ${closeAt} `) + 5;
      const insert = ` ${openAt < closeAt ? close : open} `;
      const next = doc.slice(0, at) + insert + doc.slice(at);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(doc)), [{ fromA: at, toA: at, fromB: at, toB: at + insert.length }]);
      expect(outline(parser.parse(next, fragments))).toBe(outline(gfmMarkdownParser.parse(next)));
    }
  });

  it.each([
    ["a letter in the middle", (d: string) => d.indexOf("\n1000 ") + 3, "x"],
    ["a word near the start", (d: string) => d.indexOf("\n3 ") + 2, "mot "],
    ["a closed emphasis near the end", (d: string) => d.indexOf("\n1900 ") + 3, " *oui* "],
  ])("parses the inline marks of a few lines only for %s", (_name, where, insert) => {
    const doc = longParagraph(2000, 9);
    const at = where(doc);
    const next = doc.slice(0, at) + insert + doc.slice(at);
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(doc)), [{ fromA: at, toA: at, fromB: at, toB: at + insert.length }]);
    const inline = vi.spyOn(parser, "parseInline");
    try {
      const tree = parser.parse(next, fragments);
      const read = inline.mock.calls.reduce((n, [text]) => n + text.length, 0);
      expect(outline(tree)).toBe(outline(gfmMarkdownParser.parse(next)));
      // The note is some 150 KB; the lines around the change are a few KB.
      expect(doc.length).toBeGreaterThan(100_000);
      expect(read).toBeLessThan(20_000);
    } finally {
      inline.mockRestore();
    }
  });

  it("reads a note that is one long paragraph about once per key, not also backwards from the change", () => {
    const lines = Array.from({ length: 4000 }, (_, i) => `2026-12-18T05:07Z INFO worker-${i % 8} : requête ${i} *statut* 200 \`/api/${i}\``);
    let doc = lines.join("\n") + "\n";
    let tree = parser.parse(doc);
    for (let key = 0; key < 3; key++) {
      const at = doc.indexOf("\n", doc.length / 2 + key * 1000) + 5;
      const next = doc.slice(0, at) + "x" + doc.slice(at);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
      let read = 0;
      const input = {
        length: next.length,
        lineChunks: true,
        chunk(from: number) {
          const nl = next.indexOf("\n", from);
          const piece = nl === from ? "\n" : next.slice(from, nl < 0 ? undefined : nl);
          read += piece.length;
          return piece;
        },
        read(from: number, to: number) {
          read += to - from;
          return next.slice(from, to);
        },
      };
      tree = parser.parse(input, fragments);
      doc = next;
      expect(outline(tree)).toBe(outline(gfmMarkdownParser.parse(doc)));
      expect(read, `key ${key}`).toBeLessThan(doc.length * 1.2);
    }
  });
});
