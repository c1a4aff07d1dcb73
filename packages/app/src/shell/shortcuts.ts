/** The window-wide keyboard shortcuts: Ctrl or Meta ("Mod") on every platform. */
import type { AppActionId } from "./appActions";

/** The app actions a key starts. */
export type ShortcutAction = Extract<
  AppActionId,
  "toggle-palette" | "new-note" | "toggle-view-mode" | "toggle-orvel" | "toggle-ai" | "toggle-graph" | "new-tab" | "toggle-sidebar"
>;

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The first matching row wins; any other Mod combination is left to the browser and the page. */
export function shortcutAction(e: ShortcutKey, aiEnabled: boolean): ShortcutAction | null {
  if (!e.ctrlKey && !e.metaKey) return null;
  const key = e.key.toLowerCase();
  const shift = e.shiftKey;
  if (key === "k") return "toggle-palette";
  if (key === "p" && !shift) return "toggle-palette";
  if (key === "n" && !shift) return "new-note";
  if (key === "e") return "toggle-view-mode";
  if (key === "j" && shift) return "toggle-orvel";
  if (key === "j" && aiEnabled) return "toggle-ai";
  if (key === "g" && shift) return "toggle-graph";
  if (key === "t") return "new-tab";
  if (e.key === "\\") return "toggle-sidebar";
  return null;
}
