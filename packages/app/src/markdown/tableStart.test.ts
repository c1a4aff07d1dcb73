import { describe, expect, test } from "vitest";
import { reusingMarkdownLanguage } from "../editor/markdownReuse";
import { renderMarkdown } from "./renderer";
import { tableCells, tableMayStart } from "./tableStart";

const table = "| Nom | Rôle |\n| --- | --- |\n| Ana | dev |";

/** Whether the editor's parser reads a table in the text, and whether the renderer prints one. */
function editorTable(md: string): boolean {
  let found = false;
  reusingMarkdownLanguage.parser.parse(md).iterate({ enter: (n) => void (n.name === "Table" && (found = true)) });
  return found;
}
const renderedTable = (md: string) => renderMarkdown(md).includes("<table>");

describe("where a table may start", () => {
  test.each([
    { name: "right under a task item, unindented", md: `- [ ] x\n${table}`, table: false },
    { name: "right under a bullet item, unindented", md: `- point\n${table}`, table: false },
    { name: "under a task item after a blank line", md: `- [ ] x\n\n${table}`, table: true },
    { name: "inside a list item, indented", md: `- point\n${table.replace(/^/gm, "  ")}`, table: true },
    { name: "right under a paragraph", md: `Texte\n${table}`, table: true },
    { name: "right under a heading", md: `# Titre\n${table}`, table: true },
    { name: "a quote's lazy lines", md: `> cité\n${table}`, table: false },
    { name: "inside a quote", md: `> cité\n${table.replace(/^/gm, "> ")}`, table: true },
    { name: "header and delimiter with different cell counts", md: "| a | b |\n| --- |", table: false },
    { name: "without outer pipes", md: "a | b\n--|--", table: true },
    { name: "an escaped pipe is not a cell border", md: "a \\| b | c\n-|-", table: true },
    { name: "a delimiter under a lazy header inside a list", md: `- point\n  | a | b |\n| - | - |`, table: false },
  ])("$name: table $table in the editor and in print", ({ md, table: expected }) => {
    expect({ editor: editorTable(md), renderer: renderedTable(md) }).toEqual({ editor: expected, renderer: expected });
  });

  test.each([
    { header: "| a | b |", delimiter: "|:--|--:|", headerLazy: false, delimiterLazy: false, ok: true },
    { header: "| a | b |", delimiter: "|:--|--:|", headerLazy: true, delimiterLazy: false, ok: false },
    { header: "| a | b |", delimiter: "|:--|--:|", headerLazy: false, delimiterLazy: true, ok: false },
    { header: "a b", delimiter: "---", headerLazy: false, delimiterLazy: false, ok: false },
    { header: "a | b", delimiter: "- | x", headerLazy: false, delimiterLazy: false, ok: false },
    { header: "| a |", delimiter: "| - |", headerLazy: false, delimiterLazy: false, ok: true },
    { header: "| a |", delimiter: "---", headerLazy: false, delimiterLazy: false, ok: false },
  ])("$header over $delimiter (lazy: $headerLazy/$delimiterLazy) → $ok", ({ ok, ...lines }) => {
    expect(tableMayStart(lines)).toBe(ok);
  });

  test("cells split at unescaped pipes only", () => {
    expect(tableCells("| a \\| b | c |")).toEqual(["a \\| b", "c"]);
    expect(tableCells("a|b")).toEqual(["a", "b"]);
  });
});
