// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, render } from "@testing-library/react";
import { expect, test } from "vitest";
import { contentsMap, createNote, foldersMap, notesMap, workspaceDbName, workspaceDoc, workspacePersistence } from "../../store";
import { freshWorkspace } from "../../testing/replicas";
import { startWorkspaceLinks } from "../links/workspaceLinks";
import { forgetLastNodes, stillAlive } from "../../testing/collected";
import { GraphView } from "./GraphView";

type Handlers = { _eH: { l: unknown[] }; _dEH: { l: unknown[] } };
type Observable = { _observers: Map<string, Set<unknown>> };
const observerCount = (o: unknown) => [...(o as Observable)._observers.values()].reduce((n, set) => n + set.size, 0);
const handlerCount = (t: unknown) => (t as Handlers)._eH.l.length + (t as Handlers)._dEH.l.length;
const listeners = () => [observerCount(workspaceDoc), observerCount(workspacePersistence), ...[notesMap, foldersMap, contentsMap].map(handlerCount)];

/** Opens the graph, changes the workspace under it, leaves it; answers a weak reference to its drawing. */
function openAndLeave(round: number): WeakRef<Element> {
  const { container, unmount } = render(<GraphView onOpenNote={() => {}} />);
  const svg = container.querySelector(".graph-svg");
  expect(svg).not.toBeNull();
  // A change while the graph is open feeds its layout.
  act(() => void createNote({ title: `Nouvelle ${round}`, content: "vers [[N0]]" }));
  unmount();
  return new WeakRef(svg!);
}

// The rounds run outside the async test's own frame, which would keep the last round's locals.
test("the graph opened and left over and over leaves no drawing, layout or listener behind", async () => {
  // The stored notes are still loading, for the whole test: loading ending midway would take listeners
  // registered before the baseline away with it.
  const workspace = freshWorkspace({ database: workspaceDbName });
  workspace.persistence.holdApply(new Promise<void>(() => {}));
  // The link index follows the workspace from the start-up on, graph or not.
  startWorkspaceLinks(workspace);
  expect(workspacePersistence.synced).toBe(false);
  for (let i = 0; i < 12; i++) createNote({ title: `N${i}`, content: `vers [[N${(i + 1) % 12}]]` });
  const baseline = listeners();
  const drawn = Array.from({ length: 15 }, (_, round) => openAndLeave(round));
  forgetLastNodes();
  expect(listeners()).toEqual(baseline);
  expect(await stillAlive(drawn)).toBe(0);
});
