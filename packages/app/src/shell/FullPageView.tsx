import type { ReactNode } from "react";
import { RegionBoundary } from "../ui/RegionBoundary";
import { GraphView } from "../views/graph/GraphView";
import { GanttView, KanbanView } from "./lazyParts";

export interface FullPageViewProps {
  view: string;
  onOpenNote: (noteId: string) => void;
  onOpenSettings: (tab?: string) => void;
  /** the notes layout, shown for "notes" and for any view name the frame does not know */
  children: ReactNode;
}

// The graph view stays in the page's main code: its large-graph browser tests insert the notes only
// once the view is drawn, and expect to watch the layout move from there.
const views = { kanban: KanbanView, gantt: GanttView } as const;

/** A full-page view shown first starts loading its code at once, beside the page's own start. */
export function preloadView(view: string): void {
  if (view in views) views[view as keyof typeof views].preload();
}

/** The board, timeline or graph view over the whole frame, or else the notes layout. */
export function FullPageView({ view, onOpenNote, onOpenSettings, children }: FullPageViewProps) {
  switch (view) {
    case "kanban":
      return (
        <RegionBoundary label="les tableaux" className="main" resetKey={view}>
          <KanbanView onOpenNote={onOpenNote} onOpenSettings={onOpenSettings} />
        </RegionBoundary>
      );
    case "gantt":
      return (
        <RegionBoundary label="la frise chronologique" className="main" resetKey={view}>
          <GanttView onOpenNote={onOpenNote} />
        </RegionBoundary>
      );
    case "graph":
      return (
        <RegionBoundary label="le graphe" className="main" resetKey={view}>
          <GraphView onOpenNote={onOpenNote} />
        </RegionBoundary>
      );
    default:
      return <>{children}</>;
  }
}
