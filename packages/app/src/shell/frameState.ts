import { addTab, closeTab, emptyActiveTab, openInTab, pruneTabs, selectTab, type TabState } from "./tabs";

/** A panel or overlay of the frame that opens and closes on its own. */
export type FramePanel = "sidebar" | "rightPanel" | "drawer" | "palette" | "ai" | "orvel";

/** The app frame's navigation state: which view, which tabs, which panels and overlays are open. */
export interface FrameState {
  view: string;
  tabs: TabState;
  viewMode: "live" | "source";
  sidebarQuery: string;
  open: Record<FramePanel, boolean>;
  settings: { open: boolean; tab: string };
}

export type FrameAction =
  | { type: "set-view"; view: string }
  | { type: "toggle-graph" }
  | { type: "open-note"; noteId: string }
  | { type: "open-note-from-view"; noteId: string }
  | { type: "new-tab" }
  | { type: "add-tab" }
  | { type: "select-tab"; index: number }
  | { type: "close-tab"; index: number }
  | { type: "empty-active-tab" }
  | { type: "first-run"; welcome: string }
  | { type: "prune-tabs"; exists: (noteId: string) => boolean }
  | { type: "toggle"; panel: FramePanel }
  | { type: "set-open"; panel: FramePanel; open: boolean }
  | { type: "toggle-view-mode" }
  | { type: "set-view-mode"; mode: "live" | "source" }
  | { type: "tag"; tag: string }
  | { type: "set-query"; query: string }
  | { type: "open-settings"; tab?: string }
  | { type: "close-settings" };

export function initialFrameState(view: string, tabs: TabState): FrameState {
  return {
    view,
    tabs,
    viewMode: "live",
    sidebarQuery: "",
    open: { sidebar: true, rightPanel: true, drawer: false, palette: false, ai: false, orvel: false },
    settings: { open: false, tab: "appearance" },
  };
}

const withOpen = (s: FrameState, panel: FramePanel, open: boolean): FrameState =>
  s.open[panel] === open ? s : { ...s, open: { ...s.open, [panel]: open } };

const withTabs = (s: FrameState, tabs: TabState): FrameState => (tabs === s.tabs ? s : { ...s, tabs });

/** Every change of the frame's state, in one place; pure, so each row of behaviour is testable alone. */
export function frameReducer(s: FrameState, a: FrameAction): FrameState {
  switch (a.type) {
    case "set-view":
      return a.view === s.view ? s : { ...s, view: a.view };
    case "toggle-graph":
      return { ...s, view: s.view === "graph" ? "notes" : "graph" };
    case "open-note":
      // opening a note never changes the view; in the narrow layout it closes the drawer
      return withOpen(withTabs(s, openInTab(s.tabs, a.noteId)), "drawer", false);
    case "open-note-from-view":
      return frameReducer({ ...s, view: "notes" }, { type: "open-note", noteId: a.noteId });
    case "new-tab":
      return { ...s, view: "notes", tabs: addTab(s.tabs) };
    case "add-tab":
      return withTabs(s, addTab(s.tabs));
    case "select-tab":
      return withTabs(s, selectTab(s.tabs, a.index));
    case "close-tab":
      return withTabs(s, closeTab(s.tabs, a.index));
    case "empty-active-tab":
      return withTabs(s, emptyActiveTab(s.tabs));
    case "first-run":
      return { ...s, tabs: { tabs: [a.welcome], active: 0 } };
    case "prune-tabs":
      return withTabs(s, pruneTabs(s.tabs, a.exists));
    case "toggle":
      return withOpen(s, a.panel, !s.open[a.panel]);
    case "set-open":
      return withOpen(s, a.panel, a.open);
    case "toggle-view-mode":
      return { ...s, viewMode: s.viewMode === "live" ? "source" : "live" };
    case "set-view-mode":
      return a.mode === s.viewMode ? s : { ...s, viewMode: a.mode };
    case "tag":
      return withOpen({ ...s, sidebarQuery: `#${a.tag}` }, "sidebar", true);
    case "set-query":
      return { ...s, sidebarQuery: a.query };
    case "open-settings":
      // no tab named: the one last asked for (the rail's button)
      return { ...s, settings: { open: true, tab: a.tab ?? s.settings.tab } };
    case "close-settings":
      return s.settings.open ? { ...s, settings: { ...s.settings, open: false } } : s;
  }
}
