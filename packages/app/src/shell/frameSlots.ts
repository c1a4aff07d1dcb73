import type { ComponentType } from "react";
import type { EditorView } from "@codemirror/view";
import type { HeadingEntry } from "../markdown";
import { GanttView } from "../boards/GanttView";
import { KanbanView } from "../boards/KanbanView";
import { OpenedFileViewer } from "./OpenedFileViewer";
import { CommandPalette } from "./palette/CommandPalette";
import type { PaletteCommand } from "./palette/ranking";
import { Sidebar } from "./sidebar/Sidebar";
import { RightPanel } from "../views/context/RightPanel";
import { GraphView } from "../views/graph/GraphView";
import { Dashboard } from "../views/dashboard/Dashboard";
import { SettingsDialog } from "../settings/SettingsDialog";
import { OrvelPanel } from "../ai/orvel/OrvelPanel";
import { AiAssistantPanel } from "../ai/assistant/AiAssistantPanel";
import { AiBubble } from "../ai/assistant/AiBubble";

/**
 * The views and panels of other subsystems, by the place the app root gives them and the props it
 * passes. A piece joins the frame by setting its entry here; until then its place stays empty (and a
 * full-page view falls back to the notes layout).
 */

export interface SidebarProps {
  activeNoteId: string | null;
  onOpenNote: (id: string) => void;
  query: string;
  onQueryChange: (query: string) => void;
  onOpenPalette: () => void;
}
export interface RightPanelProps {
  noteId: string;
  onNavigate: (id: string) => void;
  onTagClick: (tag: string) => void;
  onOutlineClick: (heading: HeadingEntry, index: number) => void;
}
export interface CommandPaletteProps {
  commands: PaletteCommand[];
  onOpenNote: (id: string) => void;
  onClose: () => void;
}
export interface SettingsDialogProps {
  initialTab: string;
  onClose: () => void;
}
export interface AiAssistantPanelProps {
  noteId: string;
  getView: () => EditorView | null;
  onClose: () => void;
  onOpenSettings: () => void;
}
export interface OrvelPanelProps {
  getView: () => EditorView | null;
  onClose: () => void;
}
export interface FullPageViewProps {
  onOpenNote: (id: string) => void;
  onNewNote: () => void;
  onGoto: (view: string) => void;
  onOpenSettings: (tab?: string) => void;
}

export interface FrameSlots {
  OpenedFileViewer?: ComponentType;
  Sidebar?: ComponentType<SidebarProps>;
  RightPanel?: ComponentType<RightPanelProps>;
  AiBubble?: ComponentType<{ onOpen: () => void; onClose?: () => void }>;
  CommandPalette?: ComponentType<CommandPaletteProps>;
  SettingsDialog?: ComponentType<SettingsDialogProps>;
  AiAssistantPanel?: ComponentType<AiAssistantPanelProps>;
  OrvelPanel?: ComponentType<OrvelPanelProps>;
  home?: ComponentType<FullPageViewProps>;
  kanban?: ComponentType<FullPageViewProps>;
  gantt?: ComponentType<FullPageViewProps>;
  graph?: ComponentType<FullPageViewProps>;
}

export const frameSlots: FrameSlots = {
  OpenedFileViewer,
  CommandPalette,
  Sidebar,
  kanban: KanbanView,
  gantt: GanttView,
  RightPanel,
  graph: GraphView,
  home: Dashboard,
  SettingsDialog,
  OrvelPanel,
  AiAssistantPanel,
  AiBubble,
};
