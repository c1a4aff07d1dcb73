import type { ReactNode } from "react";
import { LogoMark } from "../ui/brand";
import { ChartGanttIcon, FileTextIcon, HouseIcon, LogOutIcon, SettingsIcon, SquareKanbanIcon, WaypointsIcon } from "../ui/icons";
import { signOutAndReload } from "../sync/signOut";
import { isMac, isWeb, keyHint } from "../ui/platform";

export type ViewName = "home" | "notes" | "kanban" | "gantt" | "graph";

export interface LeftRailProps {
  view: string;
  onSelectView: (view: ViewName) => void;
  onOpenSettings: () => void;
  onOpenOrvel: () => void;
  showBrand?: boolean;
}

const railIcon = 18;

const views: { view: ViewName; tooltip: string; label: string; icon: ReactNode }[] = [
  { view: "home", tooltip: "Accueil", label: "Accueil", icon: <HouseIcon width={railIcon} /> },
  { view: "notes", tooltip: "Notes", label: "Notes", icon: <FileTextIcon width={railIcon} /> },
  { view: "kanban", tooltip: "Tableaux Kanban", label: "Tableaux Kanban", icon: <SquareKanbanIcon width={railIcon} /> },
  { view: "gantt", tooltip: "Diagramme de Gantt", label: "Diagramme de Gantt", icon: <ChartGanttIcon width={railIcon} /> },
  { view: "graph", tooltip: `Vue graphe (${keyHint("⇧⌘G")})`, label: "Vue graphe", icon: <WaypointsIcon width={railIcon} /> },
];

/** The operations assistant's eye. */
export function RailOrvelGlyph() {
  return (
    <svg
      width="18"
      height="18"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.7"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z" />
      <circle cx="12" cy="12" r="3.2" />
      <circle cx="12" cy="12" r="0.9" fill="currentColor" stroke="none" />
    </svg>
  );
}

export function LeftRail({ view, onSelectView, onOpenSettings, onOpenOrvel, showBrand = true }: LeftRailProps) {
  return (
    <nav className="left-rail" aria-label="Navigation principale">
      {showBrand ? (
        <div className="left-rail-brand" title="Tolvar Notes">
          <LogoMark size="sm" />
        </div>
      ) : null}
      {views.map((v) => (
        <button
          key={v.view}
          type="button"
          className={view === v.view ? "rail-btn active" : "rail-btn"}
          title={v.tooltip}
          aria-label={v.label}
          aria-current={view === v.view}
          onClick={() => onSelectView(v.view)}
        >
          {v.icon}
        </button>
      ))}
      <div className="spacer" />
      <button
        type="button"
        className="rail-btn"
        title={`Orvel — IA d'exploitation du homelab (${isMac ? "⇧⌘J · Ctrl+Maj+J" : keyHint("⇧⌘J")})`}
        aria-label="Ouvrir Orvel"
        onClick={onOpenOrvel}
      >
        <RailOrvelGlyph />
      </button>
      <button type="button" className="rail-btn" title="Réglages" aria-label="Réglages" onClick={onOpenSettings}>
        <SettingsIcon width={railIcon} />
      </button>
      {isWeb ? (
        <button
          type="button"
          className="rail-btn"
          title="Se déconnecter"
          aria-label="Se déconnecter"
          onClick={() => void signOutAndReload()}
        >
          <LogOutIcon width={railIcon} />
        </button>
      ) : null}
    </nav>
  );
}
