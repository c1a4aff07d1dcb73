// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import {
  bulkChangeOrigin, createFolder, createNote, createWorkspace, getNoteText, touchNote, useContentsVersion, useWorkspaceVersion, workspaceDoc,
  workspacePersistence, WorkspaceProvider,
} from "./index";
import { MemoryStorage } from "./workspace";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Probe({ ms, seen }: { ms?: number; seen: { workspace: number[]; contents: number[] } }) {
  const workspace = useWorkspaceVersion();
  const contents = useContentsVersion(ms);
  seen.workspace.push(workspace);
  seen.contents.push(contents);
  return null;
}

const last = (xs: number[]) => xs[xs.length - 1];

test("record changes re-render at once, text changes after the trailing debounce, unmount stops both", async () => {
  // jsdom has no IndexedDB: loading settles as failed, which still counts as settled.
  await workspacePersistence.whenSynced;
  vi.useFakeTimers();
  const seen = { workspace: [] as number[], contents: [] as number[] };
  const view = render(<Probe ms={500} seen={seen} />);
  expect(last(seen.workspace)).toBe(0);

  act(() => {
    const id = createNote({ title: "A", content: "x" });
    touchNote(id);
    createFolder("F");
  });
  expect(last(seen.workspace)).toBe(3);
  const text = getNoteText(createNote())!;
  act(() => {
    text.insert(0, "a");
    vi.advanceTimersByTime(400);
    text.insert(1, "b");
    vi.advanceTimersByTime(400);
  });
  expect(last(seen.contents)).toBe(0);
  act(() => vi.advanceTimersByTime(100));
  expect(last(seen.contents)).toBe(1);

  view.unmount();
  const renders = seen.workspace.length;
  createNote();
  text.insert(0, "c");
  vi.advanceTimersByTime(1000);
  expect(seen.workspace.length).toBe(renders);
});

test("a hook mounted after loading settled does not bump for it", async () => {
  await workspacePersistence.whenSynced;
  const seen = { workspace: [] as number[], contents: [] as number[] };
  render(<Probe seen={seen} />);
  workspacePersistence.emit("synced", [workspacePersistence]);
  await new Promise((r) => setTimeout(r, 350));
  expect(last(seen.workspace)).toBe(0);
  expect(last(seen.contents)).toBe(0);
});

test("changes streaming in redraw after their task, at most once an interval; a user's change at once", async () => {
  await workspacePersistence.whenSynced;
  vi.useFakeTimers();
  const seen = { workspace: [] as number[], contents: [] as number[] };
  const view = render(<Probe seen={seen} />);
  const bulk = (n: number) => act(() => workspaceDoc.transact(() => void Array.from({ length: n }, () => createNote()), bulkChangeOrigin));
  // Three slices one after the other: none redrawn in its own task, all in one redraw a timer turn later.
  bulk(2);
  bulk(2);
  bulk(2);
  expect(last(seen.workspace)).toBe(0);
  act(() => vi.advanceTimersByTime(0));
  expect(last(seen.workspace)).toBe(1);
  // More slices soon after: redrawn once the interval since that redraw has passed, not before.
  bulk(1);
  act(() => vi.advanceTimersByTime(99));
  expect(last(seen.workspace)).toBe(1);
  act(() => vi.advanceTimersByTime(1));
  expect(last(seen.workspace)).toBe(2);
  // A change of the user's own meanwhile redraws at once.
  bulk(1);
  act(() => void createNote());
  expect(last(seen.workspace)).toBe(3);
  // Unmounted, the pending redraw does nothing.
  const renders = seen.workspace.length;
  view.unmount();
  act(() => vi.advanceTimersByTime(200));
  expect(seen.workspace.length).toBe(renders);
});

test("hooks mounted and unmounted while the stored notes load leave no listener on the storage", async () => {
  let loaded!: () => void;
  const storage = new MemoryStorage(new Promise<void>((resolve) => (loaded = resolve)));
  const workspace = createWorkspace({ database: storage });
  const listening = () => (storage as unknown as { _observers: Map<string, Set<unknown>> })._observers.get("synced")?.size ?? 0;
  const seen = { workspace: [] as number[], contents: [] as number[] };
  for (let i = 0; i < 3; i++) {
    const view = render(
      <WorkspaceProvider workspace={workspace}>
        <Probe seen={seen} />
      </WorkspaceProvider>,
    );
    expect(listening()).toBe(2); // the version and the contents hooks, waiting for the load
    view.unmount();
    expect(listening()).toBe(0);
  }
  // The hooks of the workspace they are given: the one installed meanwhile does not matter.
  const shown = render(
    <WorkspaceProvider workspace={workspace}>
      <Probe seen={seen} />
    </WorkspaceProvider>,
  );
  const before = last(seen.workspace);
  act(() => loaded());
  await act(() => storage.whenSynced.then(() => {}));
  expect(last(seen.workspace)).toBe(before + 1);
  expect(listening()).toBe(0);
  shown.unmount();
});
