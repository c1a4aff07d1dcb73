import { markdown } from "@codemirror/lang-markdown";
import { EditorState, type ChangeSpec } from "@codemirror/state";
import { IterMode, Tree, TreeFragment, type Input } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { gfmMarkdownParser } from "./gfmTables";
import { reusingMarkdownLanguage } from "./markdownReuse";
import { finishParse, parseToEnd, randomEdit } from "./testParse";
import { seededRandom } from "../testing/seededRandom";

const language = markdown({ base: reusingMarkdownLanguage });

/** Every named node with its range: what the editor's decorations read from the tree. */
function outline(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ mode: IterMode.IgnoreMounts, enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out;
}

const fullParse = (doc: string) => outline(gfmMarkdownParser.parse(doc));

function parsed(state: EditorState, upto = state.doc.length): Tree {
  return parseToEnd(state, upto);
}

/** Blocks of every kind the parser knows, some of them able to swallow what follows. */
const blocks = [
  "## Titre {i}\n",
  "Un paragraphe **gras** et *italique* {i}\nsur deux lignes.\n",
  "- point un\n- point deux\n  suite\n\n  après un blanc\n",
  "1. premier\n2. second\n",
  "> citation {i}\nparesseuse\n",
  "| a | b |\n| --- | --- |\n| {i} | x |\n",
  "```js\nconst x = {i};\n```\n",
  "    code indenté {i}\n",
  "<div>\nbloc html {i}\n</div>\n",
  "<!-- commentaire {i}\n-->\n",
  "Titre souligné {i}\n===\n",
  "[ref{i}]: https://exemple.fr/{i}\n",
  "---\n",
  ":::toggle Détails {i}\nCorps\n:::\n",
  "- [ ] tâche {i}\n- [x] faite\n",
];

function sampleDoc(count: number, seed = 1): string {
  const rand = seededRandom(seed);
  const parts: string[] = [];
  for (let i = 0; i < count; i++) {
    parts.push(blocks[Math.floor(rand() * blocks.length)].replaceAll("{i}", String(i)));
    // Mostly a blank line between blocks, sometimes none, sometimes two.
    const r = rand();
    parts.push(r < 0.7 ? "\n" : r < 0.85 ? "" : "\n\n");
  }
  return parts.join("");
}

describe("incremental Markdown parsing with whole-block reuse", () => {
  const doc = sampleDoc(400);

  const filler = sampleDoc(40, 9);
  const around = (middle: string) => filler + middle + filler;

  it.each<[string, string, (d: string) => ChangeSpec]>([
    ["a letter inside a paragraph", doc, (d) => ({ from: d.indexOf("gras") + 2, insert: "x" })],
    ["an unclosed fence swallowing the rest", doc, (d) => ({ from: d.indexOf("## Titre"), insert: "```\n" })],
    ["closing that fence again", doc, (d) => ({ from: d.indexOf("## Titre"), insert: "```\n\n```\n" })],
    ["a setext underline under a paragraph", doc, (d) => ({ from: d.indexOf("sur deux lignes.\n") + 17, insert: "---\n" })],
    ["the blank line between two blocks removed", doc, (d) => ({ from: d.indexOf("\n\n", 2000), to: d.indexOf("\n\n", 2000) + 1 })],
    ["a quote continued lazily", doc, (d) => ({ from: d.indexOf("paresseuse\n") + 11, insert: "encore\n" })],
    ["an opened comment", doc, (d) => ({ from: d.indexOf("## Titre"), insert: "<!--\n" })],
    ["text typed at the very start", doc, () => ({ from: 0, insert: "# " })],
    ["text typed at the very end", doc, (d) => ({ from: d.length, insert: "\n\n- fin" })],
    ["everything deleted", doc, (d) => ({ from: 0, to: d.length })],
    ["a block deleted in the middle", doc, (d) => ({ from: d.indexOf("| a | b |"), to: d.indexOf("| a | b |") + 40 })],
    // A list goes on past a blank line when the next line is indented under its item.
    ["indented text after a list's blank line joining the list", around("- a\n- b\n\nfin de liste\n\n"), (d) => ({ from: d.indexOf("fin de liste"), insert: "  " })],
    ["a list marker making the indented paragraph after it its own", around("mot\n\n  retrait\n\n"), (d) => ({ from: d.indexOf("mot\n\n  retrait"), insert: "- " })],
    ["a quote marker taking in the lazy line after it", around("mot\nligne paresseuse\n\n"), (d) => ({ from: d.indexOf("mot\nligne paresseuse"), insert: "> " })],
  ])("%s gives the tree of a fresh parse", (_name, text, change) => {
    let state = EditorState.create({ doc: text, extensions: language });
    parsed(state);
    state = state.update({ changes: change(state.doc.toString()) }).state;
    expect(outline(parsed(state))).toEqual(fullParse(state.doc.toString()));
  });

  // Removing a line's indentation: the old blocks there began past it, an indented code block
  // where the line now starts a table.
  const indentedTable = "    | a | b |\n| --- | --- |\n| 1 | 2 |\n\nFin.\n\nAutre.\n\n" + "Texte.\n\n".repeat(40);
  const later = indentedTable.indexOf("Autre");
  it.each<[string, string, { fromA: number; toA: number; insert?: string }[]]>([
    ["at the document's start", indentedTable, [{ fromA: 0, toA: 4 }]],
    ["at the document's start, with a change further on", indentedTable, [{ fromA: 0, toA: 4 }, { fromA: later, toA: later, insert: "x" }]],
    ["under a heading", "# Titre\n" + indentedTable, [{ fromA: 8, toA: 12 }]],
  ])("indentation removed %s gives the tree of a fresh parse", (_name, text, changes) => {
    const parser = reusingMarkdownLanguage.parser;
    let next = text;
    let shift = 0;
    const mapped = changes.map((c) => {
      const insert = c.insert ?? "";
      next = next.slice(0, c.fromA + shift) + insert + next.slice(c.toA + shift);
      const out = { fromA: c.fromA, toA: c.toA, fromB: c.fromA + shift, toB: c.fromA + shift + insert.length };
      shift += insert.length - (c.toA - c.fromA);
      return out;
    });
    // A small gap keeps the fragment between the two changes, as after a busy editor's edits.
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(text)), mapped, 1);
    expect(outline(parser.parse(next, fragments))).toEqual(fullParse(next));
  });

  it("stays equal to a fresh parse through a long run of random edits, with partly parsed trees", () => {
    const pieces = ["\n", "\n\n", "- ", "> ", "```", "~~~", "| x |", "# ", "x", "  ", "    ", ":::", "<!--", "-->", "===", "---", "1. ", "*"];
    const rand = seededRandom(7);
    let state = EditorState.create({ doc: sampleDoc(150, 3), extensions: language });
    parsed(state);
    for (let step = 0; step < 300; step++) {
      const len = state.doc.length;
      const from = Math.floor(rand() * (len + 1));
      const changes: ChangeSpec[] = [];
      if (rand() < 0.3 && len > 0) changes.push({ from, to: Math.min(len, from + 1 + Math.floor(rand() * 12)) });
      else changes.push({ from, insert: pieces[Math.floor(rand() * pieces.length)] });
      // Now and then two changes at once, as a multi-cursor edit or a remote update brings.
      if (rand() < 0.15) {
        const other = Math.floor(rand() * (len + 1));
        if (Math.abs(other - from) > 20) changes.push({ from: other, insert: pieces[Math.floor(rand() * pieces.length)] });
      }
      state = state.update({ changes }).state;
      // Sometimes leave the tree partial, as the editor does when parsing runs out of time.
      if (rand() < 0.25) parsed(state, Math.floor(rand() * state.doc.length));
      else {
        const got = outline(parsed(state));
        const want = fullParse(state.doc.toString());
        if (got.join("\n") !== want.join("\n")) expect({ step, doc: state.doc.toString(), got }).toEqual({ step, doc: state.doc.toString(), got: want });
      }
    }
    expect(outline(parsed(state))).toEqual(fullParse(state.doc.toString()));
  });

  it("parses stopped part-way, as the editor's time budget stops them, and resumed from their trees", () => {
    // The parser on its own: CodeMirror stops a parse at a position, or where it got to when
    // time ran out, and the next parse starts from the partial tree and the older fragments.
    const parser = reusingMarkdownLanguage.parser;
    const pieces = ["\n", "\n\n", "- ", "> ", "```", "# ", "x", "    ", "<!--", "-->", "---", "  "];
    const rand = seededRandom(11);
    let doc = sampleDoc(120, 4);
    let fragments = TreeFragment.addTree(parser.parse(doc));
    for (let step = 0; step < 400; step++) {
      ({ text: doc, fragments } = randomEdit(doc, fragments, rand, pieces, 10));
      const parse = parser.startParse(doc, fragments);
      const mode = rand();
      if (mode < 0.2) {
        parse.stopAt(Math.floor(rand() * doc.length));
        fragments = TreeFragment.addTree(finishParse(parse), fragments, true);
      } else if (mode < 0.4) {
        // Out of time after a few steps: stop where the parse got to.
        for (let i = Math.floor(rand() * 6); i > 0 && !parse.advance(); i--);
        parse.stopAt(parse.parsedPos);
        fragments = TreeFragment.addTree(finishParse(parse), fragments, true);
      } else {
        const tree = finishParse(parse);
        expect(outline(tree).join("\n"), `step ${step}`).toBe(fullParse(doc).join("\n"));
        fragments = TreeFragment.addTree(tree, fragments);
      }
    }
  });

  it("takes the blocks far from a change whole, not block by block", () => {
    let state = EditorState.create({ doc: sampleDoc(2000, 5), extensions: language });
    const before = parsed(state);
    const near = state.doc.length - 200;
    state = state.update({ changes: { from: state.doc.lineAt(near).from, insert: "x" } }).state;
    const after = parsed(state);
    // Some anonymous subtree of the old tree, covering a sixteenth of the note or more, is in the new one.
    const bigOld = new Set<Tree>();
    const collect = (t: Tree) => {
      for (const c of t.children) if (c instanceof Tree && c.type.isAnonymous) {
        if (c.length > state.doc.length / 16) bigOld.add(c);
        collect(c);
      }
    };
    collect(before);
    let shared = false;
    const walk = (t: Tree) => {
      for (const c of t.children) if (c instanceof Tree && c.type.isAnonymous) {
        if (bigOld.has(c)) shared = true;
        else walk(c);
      }
    };
    walk(after);
    expect(bigOld.size).toBeGreaterThan(0);
    expect(shared).toBe(true);
    expect(outline(after)).toEqual(fullParse(state.doc.toString()));
  });
});

describe("a keystroke inside a long block", () => {
  /** The parser's input, in chunks of one line, counting the characters it reads. */
  class CountingInput implements Input {
    count = 0;
    constructor(readonly text: string) {}
    get length() {
      return this.text.length;
    }
    chunk(from: number) {
      const nl = this.text.indexOf("\n", from);
      const piece = nl === from ? "\n" : this.text.slice(from, nl < 0 ? undefined : nl);
      this.count += piece.length;
      return piece;
    }
    get lineChunks() {
      return true;
    }
    read(from: number, to: number) {
      this.count += to - from;
      return this.text.slice(from, to);
    }
  }

  const code = Array.from({ length: 3000 }, (_, i) => `  appel(${i}, "texte") // ligne ${i}`).join("\n");

  it.each([
    ["a fenced code block", "# Titre\n\nAvant.\n\n```js\n" + code + "\n```\n\nAprès.\n"],
    ["a fenced code block right under a paragraph", "# Titre\n\nAvant.\n```\n" + code + "\n```\n\nAprès.\n"],
    ["an indented code block", "# Titre\n\nAvant.\n\n" + code.replaceAll("\n  ", "\n      ") + "\n\nAprès.\n"],
  ])("in %s reads the block about once, not also backwards from the change", (_name, doc) => {
    const parser = reusingMarkdownLanguage.parser;
    const at = doc.indexOf("ligne 1500");
    const next = doc.slice(0, at) + "x" + doc.slice(at);
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(doc)), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
    const input = new CountingInput(next);
    const parse = parser.startParse(input, fragments);
    let tree: Tree | null = null;
    while (!(tree = parse.advance()));
    expect(outline(tree)).toEqual(fullParse(next));
    expect(input.count).toBeLessThan(code.length * 1.3);
  });
});
