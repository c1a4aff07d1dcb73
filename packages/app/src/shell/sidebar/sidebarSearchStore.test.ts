import { expect, test } from "vitest";
import type { NoteRecord } from "../../store";
import type { SearchResult, TagTreeNode } from "../../search";
import { SidebarSearchStore, type SearchSources } from "./sidebarSearchStore";

const row = (title: string): SearchResult<NoteRecord> =>
  ({ note: { id: title, title, folderId: null, createdAt: 0, updatedAt: 0 }, score: 1 }) as SearchResult<NoteRecord>;
const tree = (name: string): TagTreeNode => ({ name: "", full: "", count: 1, children: new Map([[name, { name, full: name, count: 1, children: new Map() }]]) });

/** An index whose answers, readiness and version the test sets; it counts the questions. */
function fakeSources() {
  const state = {
    version: 0,
    answers: new Map<string, SearchResult<NoteRecord>[] | null>(),
    tree: tree("projet") as TagTreeNode | null,
    building: false,
    asked: [] as string[],
    treeBudgets: [] as Array<number | undefined>,
  };
  const sources: SearchSources = {
    version: () => String(state.version),
    subscribe: () => () => {},
    searchNotesIfReady(query) {
      state.asked.push(query);
      return state.answers.get(query) ?? null;
    },
    tagTreeIfReady(budgetMs) {
      state.treeBudgets.push(budgetMs);
      return state.tree;
    },
    searchIndexBuilding: () => state.building,
  };
  return { state, store: new SidebarSearchStore(sources) };
}

const shown = (s: ReturnType<SidebarSearchStore["snapshot"]>) => ({
  results: s.results?.map((r) => r.note.title) ?? null,
  searching: s.searching,
  tags: [...s.tagTree.children.keys()],
});

test("a snapshot is the same until the query or what answers it changes, and each is asked once", () => {
  const { state, store } = fakeSources();
  state.answers.set("pomme", [row("Pomme")]);
  const first = store.snapshot("pomme");
  expect(store.snapshot("pomme")).toBe(first);
  expect(state.asked).toEqual(["pomme"]);
  expect(state.treeBudgets).toHaveLength(1);

  state.version++;
  const second = store.snapshot("pomme");
  expect(second).not.toBe(first);
  expect(store.snapshot("pomme")).toBe(second);
  expect(state.asked).toEqual(["pomme", "pomme"]);

  // Another query asks the index for its rows; the tag tree, which no query changes, is not built again.
  store.snapshot("poire");
  expect(state.asked).toEqual(["pomme", "pomme", "poire"]);
  expect(state.treeBudgets).toHaveLength(2);
  expect(store.snapshot("")).toEqual({ results: null, searching: false, tagTree: second.tagTree });
});

test("without an answer yet, the query's own last rows stay up and another query's never show", () => {
  const { state, store } = fakeSources();
  state.answers.set("pomme", [row("Pomme")]);
  expect(shown(store.snapshot("pomme"))).toEqual({ results: ["Pomme"], searching: false, tags: ["projet"] });

  // The notes changed and the index works on it: no answer for a moment.
  const steps: Array<[query: string, building: boolean, expected: { results: string[]; searching: boolean }]> = [
    ["pomme", false, { results: ["Pomme"], searching: false }], // a question in flight keeps its rows
    ["pomme", true, { results: ["Pomme"], searching: true }], // the first build shows the wait over them
    ["poire", false, { results: [], searching: true }], // a new query waits for its own
    ["pomme", false, { results: ["Pomme"], searching: false }],
  ];
  state.answers.clear();
  state.tree = null;
  for (const [query, building, expected] of steps) {
    state.version++;
    state.building = building;
    expect(shown(store.snapshot(query))).toEqual({ ...expected, tags: ["projet"] }); // the tree shown stays up
  }
  // Once a tree is shown, a redraw takes in changed notes only briefly; the index carries on in its turns.
  expect(state.treeBudgets[0]).toBeUndefined();
  expect(new Set(state.treeBudgets.slice(1))).toEqual(new Set([2]));
});
