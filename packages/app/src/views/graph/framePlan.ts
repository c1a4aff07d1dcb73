import type { NodeLook } from "./graphMath";
import { pointInBox, segmentInBox, type Box } from "./viewport";

/** A node as the canvas sees it: its place in the layout plane (0 while not yet set). */
export interface PlacedNode {
  id: string;
  links: number;
  x?: number;
  y?: number;
}

/** A line's ends: the node objects once the layout has resolved them, their ids before. */
export interface PlacedLine {
  source: PlacedNode | string | number;
  target: PlacedNode | string | number;
  sourceId: string;
  targetId: string;
}

/**
 * What one canvas frame draws, by index into the shown nodes and lines: the nodes in view from bottom to
 * top (dimmed ones under the bright ones, the hovered one over all), and the lines crossing the view,
 * those touching the hovered note apart. Hit-testing reads the same order, so a press lands on the node
 * drawn on top.
 */
export interface FramePlan {
  dimmed: number[];
  bright: number[];
  /** The hovered node when in view, else -1. */
  top: number;
  litLines: number[];
  otherLines: number[];
}

const endOf = (end: PlacedLine["source"]) => (typeof end === "object" ? end : null);

/** The plan of a frame; `box` null counts the whole plane as in view. */
export function planFrame(nodes: PlacedNode[], lines: PlacedLine[], looks: NodeLook[], box: Box | null, hovered: string | null): FramePlan {
  const plan: FramePlan = { dimmed: [], bright: [], top: -1, litLines: [], otherLines: [] };
  nodes.forEach((n, i) => {
    if (box !== null && !pointInBox(box, n.x ?? 0, n.y ?? 0)) return;
    const look = looks[i];
    if (look?.hovered) plan.top = i;
    else if (look?.dimmed) plan.dimmed.push(i);
    else plan.bright.push(i);
  });
  lines.forEach((l, i) => {
    const s = endOf(l.source);
    const e = endOf(l.target);
    if (!s || !e) return;
    if (box !== null && !segmentInBox(box, s.x ?? 0, s.y ?? 0, e.x ?? 0, e.y ?? 0)) return;
    const lit = hovered !== null && (l.sourceId === hovered || l.targetId === hovered);
    (lit ? plan.litLines : plan.otherLines).push(i);
  });
  return plan;
}

/** How many nodes the frame draws. */
export function plannedNodes(plan: FramePlan): number {
  return plan.dimmed.length + plan.bright.length + (plan.top >= 0 ? 1 : 0);
}
