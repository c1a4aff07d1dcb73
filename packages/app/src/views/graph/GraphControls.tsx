import { MinusIcon, PlusIcon, TargetIcon, WaypointsIcon } from "../../ui/icons";

const zoomStep = 1.35;

interface ToolbarProps {
  nodes: number;
  links: number;
  filter: string;
  onFilter(text: string): void;
  orphans: boolean;
  onOrphans(shown: boolean): void;
}

/** The graph's heading, figures, title filter and "Notes isolées" switch. */
export function GraphToolbar({ nodes, links, filter, onFilter, orphans, onOrphans }: ToolbarProps) {
  return (
    <div className="graph-toolbar">
      <h2 className="graph-heading">
        <WaypointsIcon /> Graphe
      </h2>
      <span className="graph-stats">
        {nodes} notes · {links} liens
      </span>
      <input
        className="graph-filter"
        type="search"
        placeholder="Filtrer les notes…"
        aria-label="Filtrer les notes du graphe"
        value={filter}
        onChange={(e) => onFilter(e.target.value)}
      />
      <label className="graph-orphans">
        <input type="checkbox" checked={orphans} onChange={(e) => onOrphans(e.target.checked)} /> Notes isolées
      </label>
    </div>
  );
}

/** Zoom in and out around the drawing's centre, and fit the whole graph. */
export function ZoomControls({ onZoom, onFit }: { onZoom(factor: number): void; onFit(): void }) {
  return (
    <div className="graph-zoom" role="group" aria-label="Zoom">
      <button type="button" className="icon-btn" title="Zoomer" aria-label="Zoomer" onClick={() => onZoom(zoomStep)}>
        <PlusIcon />
      </button>
      <button type="button" className="icon-btn" title="Dézoomer" aria-label="Dézoomer" onClick={() => onZoom(1 / zoomStep)}>
        <MinusIcon />
      </button>
      <button type="button" className="icon-btn" title="Recadrer le graphe" aria-label="Recadrer" onClick={onFit}>
        <TargetIcon />
      </button>
    </div>
  );
}
