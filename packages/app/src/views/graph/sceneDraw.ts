import type { SimulationLinkDatum, SimulationNodeDatum } from "d3-force";
import type { GraphNode } from "../links/workspaceLinks";
import { labelCap, type Transform } from "./graphMath";
import { visibleBox, type Box } from "./viewport";
import { drawnCoordinate, lineWrite, linesChanged, nodeWrite, pathData, type DrawnLine, type DrawnNode } from "./drawWrites";

export type SimNode = GraphNode & SimulationNodeDatum & DrawnNode;
export type SimLink = SimulationLinkDatum<SimNode> & { sourceId: string; targetId: string } & DrawnLine;

export interface Shown {
  nodes: SimNode[];
  links: SimLink[];
}

/** The drawing's elements, filled by the view as it renders them. */
export interface SceneElements {
  nodes: Array<SVGGElement | null>;
  /** One line per link in a small graph; none in a large one. */
  edges: Array<SVGLineElement | null>;
  /** A large graph's lines: those touching the hovered note, and all the others. */
  litLines: SVGPathElement | null;
  otherLines: SVGPathElement | null;
}

/** How far out of view (plane units) a node still counts as in view: its circle and label may reach in. */
const viewMargin = 160;

/** Shows an element again, or leaves it out of the drawing; `was` is whether it was left out (undefined: unknown). */
const setHidden = (el: Element, hide: boolean, was: boolean | undefined) => {
  if (hide === was) return;
  if (hide) el.setAttribute("display", "none");
  else el.removeAttribute("display");
};

/**
 * Writes a line's ends. Numbers go straight into the lengths where the browser has them: a large graph
 * writes four per line for tens of thousands of lines, and text would be made only to be parsed again.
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
 * Writes positions straight into the drawing: a layout step never re-renders the view. Only what moves by a
 * visible amount is written again (as the layout cools, most of a large graph stays still). A large graph
 * also leaves out what is out of view, and writes it when a pan or zoom brings it in.
 */
export class SceneDrawing {
  private lineCoords = new Float64Array(0);

  constructor(readonly els: SceneElements) {}

  /**
   * `all` forgets what was written (fresh elements), `repath` redraws a large graph's lines (the hovered note
   * changed); `size` comes from the drawing's resize observer, since reading it here would force a layout of
   * every element just written.
   */
  draw(shown: Shown, t: Transform, size: { width: number; height: number } | null, lit: string | null, all = false, repath = false): void {
    const { nodes, links } = shown;
    const still = 0.25 / t.k;
    const large = nodes.length > labelCap;
    const box: Box | null = large && size && size.width > 0 ? visibleBox(t, size.width, size.height, viewMargin) : null;
    nodes.forEach((n, i) => {
      const el = this.els.nodes[i];
      if (all) n.hidden = n.drawnX = n.drawnY = undefined;
      if (!el) return;
      const x = n.x ?? 0;
      const y = n.y ?? 0;
      const write = nodeWrite(n, x, y, box, still);
      if (write === "keep") return;
      setHidden(el, write === "hide", n.hidden);
      n.hidden = write === "hide";
      if (write === "hide") return;
      n.drawnX = x;
      n.drawnY = y;
      el.setAttribute("transform", `translate(${drawnCoordinate(x)},${drawnCoordinate(y)})`);
    });
    if (large) this.drawLinePaths(links, box, still, all || repath, lit);
    else this.drawLines(links, box, still, all);
  }

  private drawLines(links: SimLink[], box: Box | null, still: number, all: boolean): void {
    links.forEach((l, i) => {
      const line = this.els.edges[i];
      const s = endOf(l.source);
      const e = endOf(l.target);
      if (all) l.hidden = l.drawn = undefined;
      if (!line || !s || !e) return;
      const x1 = s.x ?? 0;
      const y1 = s.y ?? 0;
      const x2 = e.x ?? 0;
      const y2 = e.y ?? 0;
      const write = lineWrite(l, x1, y1, x2, y2, box, still);
      if (write === "keep") return;
      setHidden(line, write === "hide", l.hidden);
      l.hidden = write === "hide";
      if (write === "hide") return;
      l.drawn = [x1, y1, x2, y2];
      placeLine(line, x1, y1, x2, y2);
    });
  }

  private drawLinePaths(links: SimLink[], box: Box | null, still: number, force: boolean, lit: string | null): void {
    if (this.lineCoords.length !== 4 * links.length) this.lineCoords = new Float64Array(4 * links.length);
    const coords = this.lineCoords;
    links.forEach((l, i) => {
      const s = endOf(l.source);
      const e = endOf(l.target);
      coords[4 * i] = s ? (s.x ?? 0) : NaN;
      coords[4 * i + 1] = s?.y ?? 0;
      coords[4 * i + 2] = e?.x ?? 0;
      coords[4 * i + 3] = e?.y ?? 0;
    });
    if (!linesChanged(links, coords, box, still, force)) return;
    const touches = (l: SimLink) => l.sourceId === lit || l.targetId === lit;
    this.els.otherLines?.setAttribute("d", pathData(links, coords, (l) => !touches(l)));
    this.els.litLines?.setAttribute("d", lit === null ? "" : pathData(links, coords, touches));
  }
}
