import { javascript } from "@codemirror/lang-javascript";
import { markdown } from "@codemirror/lang-markdown";
import { LanguageDescription } from "@codemirror/language";
import { NodeProp, TreeFragment, type Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { FinishingParser } from "./finishingParse";
import { reusingMarkdownLanguage } from "./markdownReuse";
import { finishParse as run, randomEdit } from "./testParse";
import { seededRandom } from "../testing/seededRandom";

const js = LanguageDescription.of({ name: "javascript", alias: ["js"], support: javascript() });
const editorParser = markdown({ base: reusingMarkdownLanguage, codeLanguages: [js] }).language.parser;
/** A grace no test machine uses up, and none at all. */
const patient = new FinishingParser(editorParser, 600_000);
const hasty = new FinishingParser(editorParser, 0);

/** Every node with its range, those of the languages nested in code blocks included. */
function outline(tree: Tree): string {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out.join("\n");
}

/** The JavaScript tree mounted on the fenced code block at `pos`, and where its code starts. */
function nested(tree: Tree, pos: number): { tree: Tree; from: number } {
  let node = tree.resolve(pos, 1);
  while (node.name !== "FencedCode" && node.parent) node = node.parent;
  const mount = node.tree?.prop(NodeProp.mounted);
  if (!mount?.overlay) throw new Error("no nested tree");
  return { tree: mount.tree, from: node.from + mount.overlay[0].from };
}

const lines = Array.from({ length: 3000 }, (_, i) => `  let v${i} = f(${i}, "texte ${i}"); // ligne ${i}`);
const doc = "# Code\n\nAvant.\n\n```js\n" + lines.join("\n") + "\n```\n\nAprès.\n";
const codeEnd = doc.indexOf("\n```\n\nAprès");

describe("a parse stopped inside a long nested code block", () => {
  const at = doc.indexOf("ligne 1500");
  const next = doc.slice(0, at) + "x" + doc.slice(at);
  const change = [{ fromA: at, toA: at, fromB: at, toB: at + 1 }];

  it.each([
    ["goes on to the old tree's end when its grace allows", patient, true],
    ["stops where it is when its grace is used up, no earlier than asked", hasty, false],
  ])("%s", (_name, parser, whole) => {
    const old = run(parser.startParse(doc));
    const parse = parser.startParse(next, TreeFragment.applyChanges(TreeFragment.addTree(old), change));
    // Time runs out just after the change, as when a keystroke's parse budget is spent.
    parse.stopAt(at + 20);
    const tree = run(parse);
    const code = nested(tree, at);
    expect(code.from + code.tree.length).toBeGreaterThanOrEqual(at + 20);
    if (whole) {
      expect(code.from + code.tree.length).toBe(codeEnd + 1);
      expect(parse.stoppedAt).toBeNull();
      expect(outline(tree)).toBe(outline(editorParser.parse(next)));
    } else {
      expect(code.from + code.tree.length).toBeLessThan(codeEnd);
      expect(parse.stoppedAt).not.toBeNull();
    }
  });

  it("goes on no further than a stopped old tree is valid, and ends whole once parsed on", () => {
    // The old tree itself stopped a third of the way into the block: past that it holds nothing to reuse.
    const third = doc.indexOf("ligne 1000");
    const first = patient.startParse(doc);
    first.stopAt(third);
    let fragments = TreeFragment.addTree(run(first), [], true);
    const edit = doc.indexOf("ligne 500");
    const text = doc.slice(0, edit) + "y" + doc.slice(edit);
    fragments = TreeFragment.applyChanges(fragments, [{ fromA: edit, toA: edit, fromB: edit, toB: edit + 1 }]);
    const parse = patient.startParse(text, fragments);
    parse.stopAt(edit + 20);
    const partial = run(parse);
    const code = nested(partial, edit);
    expect(parse.stoppedAt).toBe(third + 1);
    expect(code.from + code.tree.length).toBeLessThan(codeEnd);
    // The background parse carries on from the partial tree to the end.
    const whole = run(patient.startParse(text, TreeFragment.addTree(partial, fragments, true)));
    expect(outline(whole)).toBe(outline(editorParser.parse(text)));
  });

  it("stays equal to a fresh parse through random edits, stops and time-outs", () => {
    const pieces = ["x", "\n", "/*", "*/", "`", "\"", "{", "}", "\n```\n", "```js\n", "// ", "(", "\n\n"];
    const rand = seededRandom(5);
    let text = doc.slice(0, 6000) + doc.slice(doc.length - 3000);
    let fragments = TreeFragment.addTree(run(patient.startParse(text)));
    for (let step = 0; step < 120; step++) {
      ({ text, fragments } = randomEdit(text, fragments, rand, pieces, 8));
      const parser = rand() < 0.5 ? patient : hasty;
      const parse = parser.startParse(text, fragments);
      const mode = rand();
      if (mode < 0.4) {
        // A stop asked for up front (the end of the screen) or where time ran out after some steps.
        if (mode < 0.2) parse.stopAt(Math.floor(rand() * text.length));
        else {
          for (let i = Math.floor(rand() * 40); i > 0 && !parse.advance(); i--);
          parse.stopAt(parse.parsedPos);
        }
        const tree = run(parse);
        fragments = TreeFragment.addTree(tree, fragments, parse.stoppedAt !== null);
      } else {
        const tree = run(parse);
        expect(outline(tree), `step ${step}`).toBe(outline(editorParser.parse(text)));
        fragments = TreeFragment.addTree(tree, fragments);
      }
    }
  });
});
