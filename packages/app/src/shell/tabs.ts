/** The note tabs: a list of note ids (null for an empty tab) and the active index, kept across restarts. */

export type TabEntry = string | null;

export interface TabState {
  tabs: TabEntry[];
  active: number;
}

export const tabsKey = "tolvar.tabs2";
export const lastNoteKey = "tolvar.lastNote";
const oldTabsKey = "tolvar.tabs";

export function effectiveIndex(state: TabState): number {
  return Math.min(Math.max(state.active, 0), Math.max(state.tabs.length - 1, 0));
}

export function activeNoteId(state: TabState): TabEntry {
  return state.tabs[effectiveIndex(state)] ?? null;
}

function parseStored(): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(tabsKey) ?? "{}");
    return parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The state at start: stored tabs as they were, else one tab with the last opened note. */
export function restoreTabs(): TabState {
  try {
    localStorage.removeItem(oldTabsKey);
  } catch {
    // nothing to clean when storage is unavailable
  }
  const stored = parseStored();
  let tabs: TabEntry[];
  if (Array.isArray(stored.tabs) && stored.tabs.length > 0) {
    tabs = stored.tabs as TabEntry[];
  } else {
    let last: string | null = null;
    try {
      last = localStorage.getItem(lastNoteKey);
    } catch {
      last = null;
    }
    tabs = [last];
  }
  const active = Number.isInteger(stored.active) ? (stored.active as number) : 0;
  return { tabs, active };
}

export function storeTabs(state: TabState): void {
  try {
    localStorage.setItem(tabsKey, JSON.stringify({ tabs: state.tabs, active: effectiveIndex(state) }));
    const note = activeNoteId(state);
    if (typeof note === "string") localStorage.setItem(lastNoteKey, note);
  } catch {
    // the tabs are not kept across this restart; nothing else is lost
  }
}

export function selectTab(state: TabState, index: number): TabState {
  return { tabs: state.tabs, active: index };
}

export function openInTab(state: TabState, noteId: string): TabState {
  const i = effectiveIndex(state);
  const tabs = state.tabs.slice();
  tabs[i] = noteId;
  return { tabs, active: i };
}

export function addTab(state: TabState): TabState {
  return { tabs: [...state.tabs, null], active: state.tabs.length };
}

export function emptyActiveTab(state: TabState): TabState {
  const i = effectiveIndex(state);
  const tabs = state.tabs.slice();
  tabs[i] = null;
  return { tabs, active: i };
}

export function closeTab(state: TabState, k: number): TabState {
  if (state.tabs.length <= 1) return { tabs: [null], active: 0 };
  if (k < 0 || k >= state.tabs.length) return state;
  const tabs = state.tabs.filter((_, i) => i !== k);
  const current = effectiveIndex(state);
  const active = current > k ? current - 1 : Math.min(current, tabs.length - 1);
  return { tabs, active };
}

/** After the stored notes have loaded: tabs naming no existing note become empty; count and index stay. */
export function pruneTabs(state: TabState, exists: (id: string) => boolean): TabState {
  return { tabs: state.tabs.map((t) => (typeof t === "string" && exists(t) ? t : null)), active: state.active };
}
