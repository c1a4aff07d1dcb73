import { describe, expect, test } from "vitest";
import { nodeLooks, nodeRadius } from "./graphMath";
import { planFrame, plannedNodes, type PlacedLine, type PlacedNode } from "./framePlan";
import { hoveredScale, nodeAt } from "./hitTest";

// Four notes in a row 100 units apart, and one far out to the right; a, b and c linked in a chain, d to a.
const made = () => {
  const nodes: Array<PlacedNode & { title: string }> = [
    { id: "a", title: "Alpha", links: 2, x: 0, y: 0 },
    { id: "b", title: "Bêta", links: 2, x: 100, y: 0 },
    { id: "c", title: "Gamma", links: 1, x: 200, y: 0 },
    { id: "d", title: "Delta", links: 1, x: 5000, y: 0 },
  ];
  const line = (s: number, e: number): PlacedLine => ({ source: nodes[s], target: nodes[e], sourceId: nodes[s].id, targetId: nodes[e].id });
  const lines = [line(0, 1), line(1, 2), line(3, 0)];
  return { nodes, lines };
};
const ids = (nodes: PlacedNode[], picked: number[]) => picked.map((i) => nodes[i].id);
const box = { x0: -50, y0: -50, x1: 250, y1: 50 };

describe("what a canvas frame draws", () => {
  test.each([
    { name: "no hover, whole plane", hovered: null, filter: "", box: null, dimmed: [], bright: ["a", "b", "c", "d"], top: null, lit: 0, other: 3 },
    { name: "no hover, the far note out of view", hovered: null, filter: "", box, dimmed: [], bright: ["a", "b", "c"], top: null, lit: 0, other: 3 },
    { name: "hovering b: its neighbours bright, the others under them", hovered: "b", filter: "", box: null, dimmed: ["d"], bright: ["a", "c"], top: "b", lit: 2, other: 1 },
    { name: "hovering d, out of view: drawn nowhere, its line lit", hovered: "d", filter: "", box, dimmed: ["b", "c"], bright: ["a"], top: null, lit: 1, other: 2 },
    { name: "a filter dims what does not match", hovered: null, filter: "ta", box: null, dimmed: ["a", "c"], bright: ["b", "d"], top: null, lit: 0, other: 3 },
  ])("$name", ({ hovered, filter, box: b, dimmed, bright, top, lit, other }) => {
    const { nodes, lines } = made();
    const plan = planFrame(nodes, lines, nodeLooks(nodes, lines.map((l) => ({ source: l.sourceId, target: l.targetId })), hovered, filter), b, hovered);
    expect(ids(nodes, plan.dimmed)).toEqual(dimmed);
    expect(ids(nodes, plan.bright)).toEqual(bright);
    expect(plan.top >= 0 ? nodes[plan.top].id : null).toBe(top);
    expect([plan.litLines.length, plan.otherLines.length]).toEqual([lit, other]);
    expect(plannedNodes(plan)).toBe(dimmed.length + bright.length + (top ? 1 : 0));
  });

  test("a line crossing the view with both ends outside is drawn; one beside it and one without ends are not", () => {
    const { nodes } = made();
    const far: PlacedNode[] = [
      { id: "l", links: 1, x: -500, y: 0 },
      { id: "r", links: 1, x: 500, y: 0 },
      { id: "u", links: 1, x: -500, y: 400 },
      { id: "v", links: 1, x: 500, y: 400 },
    ];
    const lines: PlacedLine[] = [
      { source: far[0], target: far[1], sourceId: "l", targetId: "r" },
      { source: far[2], target: far[3], sourceId: "u", targetId: "v" },
      { source: "a", target: "b", sourceId: "a", targetId: "b" }, // not resolved by the layout yet
    ];
    const plan = planFrame([...nodes, ...far], lines, [], box, null);
    expect(plan.otherLines).toEqual([0]);
    expect(ids([...nodes, ...far], plan.bright)).toEqual(["a", "b", "c"]);
  });
});

describe("which node a point of the canvas is on", () => {
  // Drawn at scale 2, the plane's origin at (10, 20) of the canvas; a, b and e overlap.
  const t = { x: 10, y: 20, k: 2 };
  const nodes: PlacedNode[] = [
    { id: "a", links: 0, x: 0, y: 0 },
    { id: "b", links: 0, x: 8, y: 0 },
    { id: "e", links: 0, x: 0, y: 5 },
    { id: "big", links: 10, x: 100, y: 100 },
  ];
  const r = nodeRadius(0);
  const screen = (x: number, y: number) => [t.x + t.k * x, t.y + t.k * y] as const;
  test.each([
    { name: "the centre of a lone node", at: screen(100, 100), hovered: null, plan: "all", hit: "big" },
    { name: "just inside a large node's rim", at: screen(100 + nodeRadius(10) - 0.1, 100), hovered: null, plan: "all", hit: "big" },
    { name: "just outside its rim", at: screen(100 + nodeRadius(10) + 0.1, 100), hovered: null, plan: "all", hit: null },
    { name: "the background", at: screen(50, 50), hovered: null, plan: "all", hit: null },
    { name: "where two circles overlap: the one drawn later", at: screen(4, -2), hovered: null, plan: "all", hit: "b" },
    { name: "a bright node over a dimmed one drawn later", at: screen(0, 2), hovered: null, plan: "a bright", hit: "a" },
    { name: "the hovered node, grown, over all", at: screen(-r * hoveredScale + 0.2, 5), hovered: "e", plan: "all", hit: "e" },
    { name: "a node the frame left out", at: screen(100, 100), hovered: null, plan: "big left out", hit: null },
  ])("$name", ({ at, hovered, plan, hit }) => {
    const bright = plan === "a bright" ? [0] : plan === "big left out" ? [0, 1, 2] : [0, 1, 2, 3];
    const dimmed = plan === "a bright" ? [1, 2] : [];
    const top = hovered === null ? -1 : nodes.findIndex((n) => n.id === hovered);
    const framed = { dimmed, bright: bright.filter((i) => i !== top), top, litLines: [], otherLines: [] };
    const i = nodeAt(framed, nodes, t, at[0], at[1]);
    expect(i >= 0 ? nodes[i].id : null).toBe(hit);
  });
});
