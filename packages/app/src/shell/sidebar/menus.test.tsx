// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createFolder, listFolders } from "../../store";
import { DialogHost } from "../../ui/dialogs";
import { folderContextMenu } from "./menus";
import { freshWorkspace } from "../../testing/replicas";

beforeEach(() => {
  freshWorkspace();
});
afterEach(cleanup);

/** Chooses a folder menu entry, answers its prompt with `answer` (null cancels), and reports what changed. */
async function choose(label: string, answer: string | null) {
  render(<DialogHost />);
  const id = createFolder("Projets");
  const expanded: string[] = [];
  const item = folderContextMenu(listFolders()[0], { openNote: () => {}, expand: (f) => expanded.push(f) }).find((i) => i.label === label)!;
  let done: unknown;
  await act(async () => {
    done = item.onClick!();
  });
  const input = screen.getByRole("dialog").querySelector("input")!;
  await act(async () => {
    if (answer === null) fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    else {
      fireEvent.change(input, { target: { value: answer } });
      fireEvent.submit(input.form!);
    }
  });
  await done;
  return { id, expanded, folders: listFolders().map((f) => [f.name, f.parentId === id ? "inside" : "root"]) };
}

test.each([
  ["Nouveau sous-dossier", "  Alpha  ", [["Alpha", "inside"], ["Projets", "root"]], true],
  ["Nouveau sous-dossier", "   ", [["Projets", "root"]], false],
  ["Nouveau sous-dossier", null, [["Projets", "root"]], false],
  ["Renommer", " Archives 2026 ", [["Archives 2026", "root"]], false],
  ["Renommer", "", [["Projets", "root"]], false],
  ["Renommer", null, [["Projets", "root"]], false],
] as const)("%s answered %j", async (label, answer, folders, expands) => {
  const result = await choose(label, answer);
  expect(result.folders).toEqual(folders);
  expect(result.expanded).toEqual(expands ? [result.id] : []);
});

test("the rename prompt starts from the folder's name", async () => {
  render(<DialogHost />);
  createFolder("Projets");
  const rename = folderContextMenu(listFolders()[0], { openNote: () => {}, expand: () => {} }).find((i) => i.label === "Renommer")!;
  await act(async () => void rename.onClick!());
  expect(screen.getByRole("dialog", { name: "Renommer le dossier" }).querySelector("input")!.value).toBe("Projets");
});
