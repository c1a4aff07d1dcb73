import { nodeRadius, type Transform } from "./graphMath";
import type { FramePlan, PlacedNode } from "./framePlan";

/** The hovered node is drawn this much larger, and is hit as drawn. */
export const hoveredScale = 1.35;

const hits = (n: PlacedNode, x: number, y: number, scale: number) => {
  const r = nodeRadius(n.links) * scale;
  const dx = x - (n.x ?? 0);
  const dy = y - (n.y ?? 0);
  return dx * dx + dy * dy <= r * r;
};

/**
 * The index of the node under a point of the drawing (pixels from its top left corner) among those the
 * frame drew, the one on top where circles overlap; -1 over the background.
 */
export function nodeAt(plan: FramePlan, nodes: PlacedNode[], t: Transform, px: number, py: number): number {
  const x = (px - t.x) / t.k;
  const y = (py - t.y) / t.k;
  if (plan.top >= 0 && hits(nodes[plan.top], x, y, hoveredScale)) return plan.top;
  for (const group of [plan.bright, plan.dimmed]) {
    for (let j = group.length - 1; j >= 0; j--) if (hits(nodes[group[j]], x, y, 1)) return group[j];
  }
  return -1;
}
