// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import * as Y from "yjs";
import { workspaceDoc, createNote } from "../store";
import { addCard, boardsMap, createBoard, getBoard, moveCard, useBoardsVersion } from "./index";

afterEach(cleanup);

function Probe({ seen }: { seen: number[] }) {
  seen.push(useBoardsVersion());
  return null;
}

test("one re-render per board transaction, local or replicated; notes do not count; unmount stops it", () => {
  const seen: number[] = [];
  const view = render(<Probe seen={seen} />);
  const renders = () => seen.length;
  expect(seen).toEqual([0]);

  let id = "";
  act(() => void (id = createBoard()));
  expect(renders()).toBe(2);
  const col = getBoard(id)!.columns[0].id;
  let card = "";
  act(() => void (card = addCard(id, col, "Carte")));
  act(() => moveCard(id, col, card, getBoard(id)!.columns[1].id, 0));
  expect(renders()).toBe(4);

  act(() => void createNote({ title: "Pas un tableau" }));
  expect(renders()).toBe(4);

  // A transaction from another replica.
  const other = new Y.Doc();
  Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc));
  other.getMap<Y.Map<unknown>>("boards").get(id)!.set("name", "Renommé ailleurs");
  act(() => Y.applyUpdate(workspaceDoc, Y.encodeStateAsUpdate(other), "remote"));
  expect(renders()).toBe(5);
  expect(seen.at(-1)).toBe(4);

  view.unmount();
  createBoard();
  expect(renders()).toBe(5);
  expect(boardsMap.size).toBe(2);
});
