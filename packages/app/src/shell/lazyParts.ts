import { lazyPart } from "../ui/lazyPart";

// The views and overlays the first view does not need: each loads its code the first time it is shown,
// so the page draws the sidebar and the open note without waiting for them.
export const KanbanView = lazyPart(() => import("../boards/KanbanView").then((m) => m.KanbanView));
export const GanttView = lazyPart(() => import("../boards/GanttView").then((m) => m.GanttView));
export const SettingsDialog = lazyPart(() => import("../settings/SettingsDialog").then((m) => m.SettingsDialog));
export const OrvelPanel = lazyPart(() => import("../ai/orvel/OrvelPanel").then((m) => m.OrvelPanel));
export const AiAssistantPanel = lazyPart(() => import("../ai/assistant/AiAssistantPanel").then((m) => m.AiAssistantPanel));
export const AiBubble = lazyPart(() => import("../ai/assistant/AiBubble").then((m) => m.AiBubble), null);
