// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { NoteTabBar } from "../shell/NoteTabBar";
import { NoteRow, type NoteRowActions } from "../shell/sidebar/NoteRow";
import { rankPaletteRows } from "../shell/palette/ranking";
import { noteDeletionMessage } from "../views/noteCommands";
import type { NoteRecord } from "../store";
import { shownTitle } from "./noteTitle";

afterEach(cleanup);

const blanks = ["", "   ", "\t", " \u00a0 "];
const note = (title: string): NoteRecord =>
  ({ id: "n1", title, folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: 0 }) as NoteRecord;
const noActions: NoteRowActions = { click() {}, contextMenu() {}, dragEnd() {} };

describe("a blank title is shown as the default title, as an empty one is", () => {
  test.each(blanks)("%j", (title) => {
    expect(shownTitle(title)).toBe("Sans titre");

    const tabs = render(<NoteTabBar tabs={[{ noteId: "n1", title }]} active={0} onSelect={() => {}} onClose={() => {}} onAdd={() => {}} />);
    const tab = tabs.container.querySelector(".note-tab")!;
    expect([tab.querySelector(".note-tab-title")!.textContent, tab.getAttribute("title")]).toEqual(["Sans titre", "Sans titre"]);
    tabs.unmount();

    const row = render(<NoteRow note={note(title)} depth={0} selectable active={false} selected={false} showExt actions={noActions} />);
    const item = row.container.querySelector(".tree-item")!;
    expect([item.querySelector(".tree-name")!.textContent, item.getAttribute("title")]).toEqual(["Sans titre", "Sans titre"]);
    row.unmount();

    expect(rankPaletteRows("", [note(title)], [], () => {}, 0).map((r) => r.label)).toEqual(["Sans titre"]);
    expect(noteDeletionMessage(title)).toBe("« Sans titre » sera supprimée définitivement, y compris sur les appareils synchronisés.");
  });

  test("a title with text is shown exactly as typed, its spaces kept", () => {
    expect(shownTitle("  Plan  ")).toBe("  Plan  ");
    expect(shownTitle("É")).toBe("É");
  });
});
