import { describe, expect, test } from "vitest";
import { appActions, type AppActionId } from "./appActions";
import { frameReducer, initialFrameState, type FrameAction, type FrameState } from "./frameState";

const start = (over: Partial<FrameState> = {}): FrameState => ({
  ...initialFrameState("home", { tabs: ["a", null], active: 0 }),
  ...over,
});
const opened = (over: Partial<FrameState["open"]>): Partial<FrameState> => ({ open: { ...start().open, ...over } });

/** Only the fields an action changes, so each row says what it does and nothing else moved. */
function changes(before: FrameState, after: FrameState): Record<string, unknown> {
  const diff: Record<string, unknown> = {};
  for (const key of Object.keys(after) as (keyof FrameState)[]) {
    if (key === "open") {
      for (const panel of Object.keys(after.open) as (keyof FrameState["open"])[]) {
        if (after.open[panel] !== before.open[panel]) diff[`open.${panel}`] = after.open[panel];
      }
    } else if (JSON.stringify(after[key]) !== JSON.stringify(before[key])) diff[key] = after[key];
  }
  return diff;
}

describe("frameReducer", () => {
  const rows: [string, Partial<FrameState>, FrameAction, Record<string, unknown>][] = [
    ["set-view changes the view", {}, { type: "set-view", view: "kanban" }, { view: "kanban" }],
    ["toggle-graph from the dashboard shows the graph", {}, { type: "toggle-graph" }, { view: "graph" }],
    ["toggle-graph from the graph goes to the notes", { view: "graph" }, { type: "toggle-graph" }, { view: "notes" }],
    [
      "open-note puts the note in the active tab, keeps the view and closes the drawer",
      { ...opened({ drawer: true }), tabs: { tabs: ["a", "b"], active: 1 } },
      { type: "open-note", noteId: "c" },
      { tabs: { tabs: ["a", "c"], active: 1 }, "open.drawer": false },
    ],
    [
      "open-note-from-view also switches to the notes",
      {},
      { type: "open-note-from-view", noteId: "c" },
      { view: "notes", tabs: { tabs: ["c", null], active: 0 } },
    ],
    ["new-tab adds an empty tab and shows the notes", {}, { type: "new-tab" }, { view: "notes", tabs: { tabs: ["a", null, null], active: 2 } }],
    ["add-tab adds an empty tab and keeps the view", {}, { type: "add-tab" }, { tabs: { tabs: ["a", null, null], active: 2 } }],
    ["select-tab", {}, { type: "select-tab", index: 1 }, { tabs: { tabs: ["a", null], active: 1 } }],
    ["close-tab", {}, { type: "close-tab", index: 0 }, { tabs: { tabs: [null], active: 0 } }],
    ["empty-active-tab", {}, { type: "empty-active-tab" }, { tabs: { tabs: [null, null], active: 0 } }],
    ["first-run leaves one tab with the welcome note", {}, { type: "first-run", welcome: "w" }, { tabs: { tabs: ["w"], active: 0 } }],
    [
      "prune-tabs empties tabs of notes that are gone",
      { tabs: { tabs: ["a", "b", null], active: 1 } },
      { type: "prune-tabs", exists: (id) => id === "b" },
      { tabs: { tabs: [null, "b", null], active: 1 } },
    ],
    ["toggle the palette", {}, { type: "toggle", panel: "palette" }, { "open.palette": true }],
    ["toggle the sidebar shut", {}, { type: "toggle", panel: "sidebar" }, { "open.sidebar": false }],
    ["set-open the writing assistant", {}, { type: "set-open", panel: "ai", open: true }, { "open.ai": true }],
    ["set-open an open panel again changes nothing", {}, { type: "set-open", panel: "rightPanel", open: true }, {}],
    ["toggle-view-mode to source", {}, { type: "toggle-view-mode" }, { viewMode: "source" }],
    ["toggle-view-mode back to live", { viewMode: "source" }, { type: "toggle-view-mode" }, { viewMode: "live" }],
    ["set-view-mode", {}, { type: "set-view-mode", mode: "source" }, { viewMode: "source" }],
    [
      "a tag searches it in the sidebar and opens the sidebar",
      opened({ sidebar: false }),
      { type: "tag", tag: "projet" },
      { sidebarQuery: "#projet", "open.sidebar": true },
    ],
    ["set-query", {}, { type: "set-query", query: "budget" }, { sidebarQuery: "budget" }],
    ["open-settings on a tab", {}, { type: "open-settings", tab: "ai" }, { settings: { open: true, tab: "ai" } }],
    [
      "open-settings with no tab keeps the tab last asked for",
      { settings: { open: false, tab: "ai" } },
      { type: "open-settings" },
      { settings: { open: true, tab: "ai" } },
    ],
    ["close-settings keeps the tab", { settings: { open: true, tab: "ai" } }, { type: "close-settings" }, { settings: { open: false, tab: "ai" } }],
  ];
  test.each(rows)("%s", (_name, over, action, expected) => {
    const before = start(over);
    const frozen = JSON.stringify(before);
    expect(changes(before, frameReducer(before, action))).toEqual(expected);
    expect(JSON.stringify(before)).toBe(frozen); // the previous state is left as it was
  });

  test("an action that changes nothing answers the same state, so the frame does not draw again", () => {
    const s = start();
    for (const a of [
      { type: "set-view", view: "home" },
      { type: "set-open", panel: "drawer", open: false },
      { type: "set-view-mode", mode: "live" },
      { type: "close-settings" },
    ] as FrameAction[]) {
      expect(frameReducer(s, a)).toBe(s);
    }
  });
});

describe("the app actions", () => {
  const made: string[] = [];
  const env = { createNote: () => (made.push(`n${made.length + 1}`), `n${made.length}`) };
  const run = (s: FrameState, id: AppActionId) => appActions[id](env).reduce(frameReducer, s);
  const rows: [AppActionId, Partial<FrameState>, Record<string, unknown>][] = [
    ["toggle-palette", {}, { "open.palette": true }],
    ["open-palette", opened({ palette: true }), {}],
    ["new-note", {}, { tabs: { tabs: ["n1", null], active: 0 } }],
    ["toggle-view-mode", {}, { viewMode: "source" }],
    ["new-tab", {}, { view: "notes", tabs: { tabs: ["a", null, null], active: 2 } }],
    ["toggle-graph", { view: "graph" }, { view: "notes" }],
    ["show-graph", { view: "graph" }, {}],
    ["toggle-sidebar", {}, { "open.sidebar": false }],
    ["show-sidebar", opened({ sidebar: false }), { "open.sidebar": true }],
    ["toggle-right-panel", {}, { "open.rightPanel": false }],
    ["toggle-drawer", {}, { "open.drawer": true }],
    ["close-drawer", opened({ drawer: true }), { "open.drawer": false }],
    ["toggle-ai", {}, { "open.ai": true }],
    ["open-ai", {}, { "open.ai": true }],
    ["close-ai", opened({ ai: true }), { "open.ai": false }],
    ["toggle-orvel", opened({ orvel: true }), { "open.orvel": false }],
    ["open-orvel", {}, { "open.orvel": true }],
    ["close-orvel", opened({ orvel: true }), { "open.orvel": false }],
    ["open-settings", { settings: { open: false, tab: "ai" } }, { settings: { open: true, tab: "ai" } }],
    ["open-appearance-settings", { settings: { open: false, tab: "ai" } }, { settings: { open: true, tab: "appearance" } }],
    ["open-ai-settings", {}, { settings: { open: true, tab: "ai" } }],
    ["close-settings", { settings: { open: true, tab: "ai" } }, { settings: { open: false, tab: "ai" } }],
  ];
  test.each(rows)("%s", (id, over, expected) => {
    made.length = 0;
    const before = start(over);
    expect(changes(before, run(before, id))).toEqual(expected);
  });

  test("every action of the table has its row above", () => {
    expect(rows.map(([id]) => id).sort()).toEqual(Object.keys(appActions).sort());
  });

  test("a new note is created once per start of the action, when it starts", () => {
    made.length = 0;
    const changesOf = appActions["new-note"](env);
    expect(made).toEqual(["n1"]);
    expect(changesOf).toEqual([{ type: "open-note", noteId: "n1" }]);
  });
});
