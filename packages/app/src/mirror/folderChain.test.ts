import { describe, expect, it } from "vitest";
import { ensureFolderChain } from "./folderChain";
import { pathKey } from "./naming";
import { freshWorkspace } from "./testing/workspace";

const caseSensitive = (p: string) => pathKey(p, false);
const folding = (p: string) => pathKey(p, true);

describe("ensureFolderChain", () => {
  it.each([
    ["an existing top folder gets only the missing child", "Projets", caseSensitive, ["Projets", "Projets/Client"], false],
    ["a name differing in case is another folder on a case-sensitive disk", "projets", caseSensitive, ["Projets", "projets", "projets/Client"], true],
    ["and the same folder on a folding disk", "projets", folding, ["Projets", "Projets/Client"], false],
    ["a name the mirror would write otherwise meets its folder", "Projets ", caseSensitive, ["Projets", "Projets/Client"], false],
  ])("%s", (_, first, key, expected, newTop) => {
    const ws = freshWorkspace();
    const top = ws.createFolder("Projets");
    const id = ensureFolderChain(ws, [first, "", "Client"], key);
    const paths = ws.listFolders().map((f) => ws.folderBreadcrumb(f.id).join("/")).sort();
    expect(paths).toEqual(expected);
    const made = ws.listFolders().find((f) => f.id === id)!;
    expect(made.name).toBe("Client");
    expect(made.parentId === top).toBe(!newTop);
  });

  it("no segment: the workspace root", () => {
    const ws = freshWorkspace();
    expect(ensureFolderChain(ws, ["", ""], caseSensitive)).toBeNull();
    expect(ws.listFolders()).toEqual([]);
  });
});
