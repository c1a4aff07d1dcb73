import type { GraphData, GraphNode } from "../links/workspaceLinks";

/** The view's pan and zoom: drawing = translate(x, y) scale(k). */
export interface Transform {
  x: number;
  y: number;
  k: number;
}

export const minScale = 0.08;
export const maxScale = 5;

export function nodeRadius(links: number): number {
  return 6 + Math.min(1.6 * links, 14);
}

/**
 * Half the side of the square new nodes start in. A few nodes start near the centre; a large workspace
 * opened at once starts spread out, so that the first steps of the layout are not every node pushing
 * against every other.
 */
export function startSpread(newNodes: number): number {
  return newNodes <= 200 ? 60 : 25 * Math.sqrt(newNodes);
}

/**
 * Above this many shown nodes the graph counts as large: labels are drawn only at a scale where they can
 * be read, and the drawing goes without transitions.
 */
export const labelCap = 800;

/** Whether labels are drawn: always for a small graph, else only while the scale shows them. */
export function labelsDrawn(nodeCount: number, k: number): boolean {
  return nodeCount <= labelCap || labelOpacity(k) !== "0.00";
}

/** The shown nodes, by the "Notes isolées" switch. */
export function shownNodes(data: GraphData, orphans: boolean): GraphNode[] {
  return orphans ? data.nodes : data.nodes.filter((node) => node.links > 0);
}

/** Identifies what is drawn: an update giving the same text changes nothing. */
export function graphSignature(nodes: GraphNode[], data: GraphData): string {
  return (
    nodes.map((n) => `${n.id}:${n.title}:${n.links}`).join("|") +
    "§" +
    data.edges.map((e) => `${e.source}>${e.target}`).join("|")
  );
}

/** The transform that puts every node (with a 60 px margin) in the middle of the drawing. */
export function fitTransform(points: Array<{ x?: number; y?: number }>, width: number, height: number): Transform | null {
  if (points.length === 0 || width <= 0 || height <= 0) return null;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const p of points) {
    const x = p.x ?? 0;
    const y = p.y ?? 0;
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  x0 -= 60;
  y0 -= 60;
  x1 += 60;
  y1 += 60;
  const k = Math.min(2, 0.92 * Math.min(width / (x1 - x0), height / (y1 - y0)));
  return { k, x: width / 2 - k * ((x0 + x1) / 2), y: height / 2 - k * ((y0 + y1) / 2) };
}

/** Zooms by a factor around a pivot, the pivot staying where it is on screen. */
export function zoomAt(t: Transform, factor: number, px: number, py: number): Transform {
  const k = Math.min(maxScale, Math.max(minScale, t.k * factor));
  return { k, x: px - ((px - t.x) * k) / t.k, y: py - ((py - t.y) * k) / t.k };
}

/** Labels fade out between scale 0.8 (fully shown) and 0.35 (gone). */
export function labelOpacity(k: number): string {
  return Math.min(1, Math.max(0, (k - 0.35) / 0.45)).toFixed(2);
}

export function wheelFactor(deltaY: number): number {
  return Math.exp(-0.0022 * deltaY);
}

/** How a node is drawn against the hover and the filter. */
export interface NodeLook {
  dimmed: boolean;
  hovered: boolean;
  matched: boolean;
}

/**
 * Each shown node's look, in the nodes' order. With a hovered node, all but it and its neighbours are
 * dimmed; without, a filter dims the nodes whose title does not contain it (case-insensitive, accents
 * kept). Matches stay marked whatever the hover.
 */
export function nodeLooks(
  nodes: GraphNode[],
  edges: Array<{ source: string; target: string }>,
  hovered: string | null,
  filterText: string,
): NodeLook[] {
  const filter = filterText.trim().toLowerCase();
  const neighbours = new Set<string>();
  if (hovered !== null) {
    neighbours.add(hovered);
    for (const e of edges) {
      if (e.source === hovered) neighbours.add(e.target);
      if (e.target === hovered) neighbours.add(e.source);
    }
  }
  return nodes.map((node) => {
    const matched = filter !== "" && node.title.toLowerCase().includes(filter);
    const dimmed = hovered !== null ? !neighbours.has(node.id) : filter !== "" && !matched;
    return { dimmed, hovered: node.id === hovered, matched };
  });
}

/** Each shown node's classes, from its look. */
export function nodeClasses(
  nodes: GraphNode[],
  edges: Array<{ source: string; target: string }>,
  hovered: string | null,
  filterText: string,
): Map<string, string> {
  const looks = nodeLooks(nodes, edges, hovered, filterText);
  const out = new Map<string, string>();
  nodes.forEach((node, i) => {
    const look = looks[i];
    out.set(node.id, `node${look.dimmed ? " dimmed" : ""}${look.hovered ? " hovered" : ""}${look.matched ? " matched" : ""}`);
  });
  return out;
}

export function edgeClass(edge: { source: string; target: string }, hovered: string | null, filterText: string): string {
  if (hovered !== null) return edge.source === hovered || edge.target === hovered ? "edge highlighted" : "edge dimmed";
  return filterText.trim() !== "" ? "edge dimmed" : "edge";
}
