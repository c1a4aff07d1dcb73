import type { FrameAction } from "./frameState";

/**
 * The app's actions that take no argument, each with what it does to the frame. The keyboard
 * shortcuts, the palette's commands and the frame's own buttons and menus all go through this one
 * table, so an action behaves the same wherever it is started.
 */
export type AppActionId =
  | "toggle-palette"
  | "open-palette"
  | "new-note"
  | "toggle-view-mode"
  | "new-tab"
  | "toggle-graph"
  | "show-graph"
  | "toggle-sidebar"
  | "show-sidebar"
  | "toggle-right-panel"
  | "toggle-drawer"
  | "close-drawer"
  | "toggle-ai"
  | "open-ai"
  | "close-ai"
  | "toggle-orvel"
  | "open-orvel"
  | "close-orvel"
  | "open-settings"
  | "open-appearance-settings"
  | "open-ai-settings"
  | "close-settings";

/** What an action may need from outside the frame: creating a note writes to the workspace. */
export interface AppActionEnv {
  createNote: () => string;
}

const open = (panel: "palette" | "ai" | "orvel" | "sidebar", value: boolean): FrameAction => ({ type: "set-open", panel, open: value });

export const appActions: Record<AppActionId, (env: AppActionEnv) => FrameAction[]> = {
  "toggle-palette": () => [{ type: "toggle", panel: "palette" }],
  "open-palette": () => [open("palette", true)],
  "new-note": (env) => [{ type: "open-note", noteId: env.createNote() }],
  "toggle-view-mode": () => [{ type: "toggle-view-mode" }],
  "new-tab": () => [{ type: "new-tab" }],
  "toggle-graph": () => [{ type: "toggle-graph" }],
  "show-graph": () => [{ type: "set-view", view: "graph" }],
  "toggle-sidebar": () => [{ type: "toggle", panel: "sidebar" }],
  "show-sidebar": () => [open("sidebar", true)],
  "toggle-right-panel": () => [{ type: "toggle", panel: "rightPanel" }],
  "toggle-drawer": () => [{ type: "toggle", panel: "drawer" }],
  "close-drawer": () => [{ type: "set-open", panel: "drawer", open: false }],
  "toggle-ai": () => [{ type: "toggle", panel: "ai" }],
  "open-ai": () => [open("ai", true)],
  "close-ai": () => [open("ai", false)],
  "toggle-orvel": () => [{ type: "toggle", panel: "orvel" }],
  "open-orvel": () => [open("orvel", true)],
  "close-orvel": () => [open("orvel", false)],
  "open-settings": () => [{ type: "open-settings" }],
  "open-appearance-settings": () => [{ type: "open-settings", tab: "appearance" }],
  "open-ai-settings": () => [{ type: "open-settings", tab: "ai" }],
  "close-settings": () => [{ type: "close-settings" }],
};
