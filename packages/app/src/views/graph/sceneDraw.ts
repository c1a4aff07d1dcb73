import type { SimulationLinkDatum, SimulationNodeDatum } from "d3-force";
import type { GraphNode } from "../links/workspaceLinks";
import type { Transform } from "./graphMath";
import { drawnCoordinate, lineWrite, nodeWrite, type DrawnLine, type DrawnNode } from "./drawWrites";

export type SimNode = GraphNode & SimulationNodeDatum & DrawnNode;
export type SimLink = SimulationLinkDatum<SimNode> & { sourceId: string; targetId: string } & DrawnLine;

export interface Shown {
  nodes: SimNode[];
  links: SimLink[];
}

/** A small graph's elements, filled by the view as it renders them. */
export interface SceneElements {
  nodes: Array<SVGGElement | null>;
  edges: Array<SVGLineElement | null>;
}

/**
 * Writes a line's ends. Numbers go straight into the lengths where the browser has them, not through
 * text made only to be parsed again.
 */
const placeLine = (line: SVGLineElement, x1: number, y1: number, x2: number, y2: number) => {
  if (line.x1?.baseVal) {
    line.x1.baseVal.value = drawnCoordinate(x1);
    line.y1.baseVal.value = drawnCoordinate(y1);
    line.x2.baseVal.value = drawnCoordinate(x2);
    line.y2.baseVal.value = drawnCoordinate(y2);
    return;
  }
  line.setAttribute("x1", String(drawnCoordinate(x1)));
  line.setAttribute("y1", String(drawnCoordinate(y1)));
  line.setAttribute("x2", String(drawnCoordinate(x2)));
  line.setAttribute("y2", String(drawnCoordinate(y2)));
};

const endOf = (end: SimLink["source"]) => (typeof end === "object" ? end : null);

/**
 * Writes a small graph's positions straight into its elements: a layout step never re-renders the view.
 * Only what moves by a visible amount is written again.
 */
export class SceneDrawing {
  constructor(readonly els: SceneElements) {}

  /** `all` forgets what was written (fresh elements). */
  draw(shown: Shown, t: Transform, all = false): void {
    const still = 0.25 / t.k;
    shown.nodes.forEach((n, i) => {
      const el = this.els.nodes[i];
      if (all) n.hidden = n.drawnX = n.drawnY = undefined;
      if (!el) return;
      const x = n.x ?? 0;
      const y = n.y ?? 0;
      if (nodeWrite(n, x, y, null, still) === "keep") return;
      n.hidden = false;
      n.drawnX = x;
      n.drawnY = y;
      el.setAttribute("transform", `translate(${drawnCoordinate(x)},${drawnCoordinate(y)})`);
    });
    shown.links.forEach((l, i) => {
      const line = this.els.edges[i];
      const s = endOf(l.source);
      const e = endOf(l.target);
      if (all) l.hidden = l.drawn = undefined;
      if (!line || !s || !e) return;
      const [x1, y1, x2, y2] = [s.x ?? 0, s.y ?? 0, e.x ?? 0, e.y ?? 0];
      if (lineWrite(l, x1, y1, x2, y2, null, still) === "keep") return;
      l.hidden = false;
      l.drawn = [x1, y1, x2, y2];
      placeLine(line, x1, y1, x2, y2);
    });
  }
}
