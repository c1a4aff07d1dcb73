import { describe, expect, test } from "vitest";
import type { GraphData } from "../links/workspaceLinks";
import {
  edgeClass, fitTransform, graphSignature, labelOpacity, maxScale, minScale, nodeClasses, nodeLooks, nodeRadius, shownNodes, zoomAt,
} from "./graphMath";
import { labelsDrawn, startSpread } from "./graphMath";

const data: GraphData = {
  nodes: [
    { id: "a", title: "Réunion", links: 2 },
    { id: "b", title: "Budget", links: 1 },
    { id: "c", title: "reunion bis", links: 1 },
    { id: "s", title: "Seule", links: 0 },
    { id: "o", title: "Orpheline liée", links: 1 },
  ],
  edges: [{ source: "a", target: "b" }, { source: "c", target: "a" }],
};

describe("graph drawing rules", () => {
  test.each([[0, 6], [1, 7.6], [5, 14], [8.75, 20], [40, 20]])("a node with %d links has radius %d", (links, r) => {
    expect(nodeRadius(links)).toBeCloseTo(r);
  });

  test("without isolated notes, a note whose only link points to an archived note stays, without a line", () => {
    expect(shownNodes(data, true).map((n) => n.id)).toEqual(["a", "b", "c", "s", "o"]);
    expect(shownNodes(data, false).map((n) => n.id)).toEqual(["a", "b", "c", "o"]);
  });

  test("the signature changes with a rename or a new edge, not otherwise", () => {
    const base = graphSignature(data.nodes, data);
    expect(graphSignature(data.nodes.map((n) => ({ ...n })), { ...data, edges: [...data.edges] })).toBe(base);
    const renamed = data.nodes.map((n) => (n.id === "b" ? { ...n, title: "Budget 2027" } : n));
    expect(graphSignature(renamed, data)).not.toBe(base);
    expect(graphSignature(data.nodes, { ...data, edges: [...data.edges, { source: "b", target: "c" }] })).not.toBe(base);
    expect(base).toBe("a:Réunion:2|b:Budget:1|c:reunion bis:1|s:Seule:0|o:Orpheline liée:1§a>b|c>a");
  });

  test("fitting centres the box of the nodes widened by 60 px, never beyond scale 2", () => {
    const wide = fitTransform([{ x: -400, y: -250 }, { x: 440, y: 250 }, { x: 0 }], 800, 600)!;
    expect(wide.k).toBeCloseTo(0.92 * Math.min(800 / 960, 600 / 620));
    expect(wide.x).toBeCloseTo(400 - wide.k * 20);
    expect(wide.y).toBeCloseTo(300);
    const single = fitTransform([{ x: 10, y: 20 }], 800, 600)!;
    expect(single.k).toBe(2);
    expect([single.x, single.y]).toEqual([400 - 2 * 10, 300 - 2 * 20]);
    expect(fitTransform([], 800, 600)).toBeNull();
  });

  test("zooming keeps the pivot in place and stops at the scale limits", () => {
    const t = zoomAt({ x: 10, y: 20, k: 1 }, 2, 100, 100);
    expect(t).toEqual({ k: 2, x: 100 - 90 * 2, y: 100 - 80 * 2 });
    let z = { x: 0, y: 0, k: 1 };
    for (let i = 0; i < 40; i++) z = zoomAt(z, 1.35, 0, 0);
    expect(z.k).toBe(maxScale);
    for (let i = 0; i < 80; i++) z = zoomAt(z, 1 / 1.35, 0, 0);
    expect(z.k).toBe(minScale);
  });

  test.each([[1, "1.00"], [0.8, "1.00"], [0.575, "0.50"], [0.35, "0.00"], [0.1, "0.00"]])("labels at scale %d: opacity %s", (k, o) => {
    expect(labelOpacity(k)).toBe(o);
  });

  test.each([
    { name: "nothing: all plain", hovered: null, filter: "", nodes: { a: "node", b: "node", c: "node", s: "node" } },
    {
      name: "hover: others than the node and its neighbours dimmed",
      hovered: "b", filter: "", nodes: { a: "node", b: "node hovered", c: "node dimmed", s: "node dimmed" },
    },
    {
      name: "filter: case-insensitive, not accent-insensitive",
      hovered: null, filter: "  REUNION ", nodes: { a: "node dimmed", b: "node dimmed", c: "node matched", s: "node dimmed" },
    },
    {
      name: "hover wins over the filter's dimming, matches stay marked",
      hovered: "a", filter: "reunion", nodes: { a: "node hovered", b: "node", c: "node matched", s: "node dimmed" },
    },
  ])("node classes — $name", ({ hovered, filter, nodes }) => {
    const classes = nodeClasses(data.nodes.slice(0, 4), data.edges, hovered, filter);
    expect(Object.fromEntries(classes)).toEqual(nodes);
    // The canvas of a large graph draws from the same looks, in the nodes' order.
    const looks = nodeLooks(data.nodes.slice(0, 4), data.edges, hovered, filter);
    expect(looks.map((l) => [l.dimmed, l.hovered, l.matched])).toEqual(
      Object.values(nodes).map((c) => [c.includes("dimmed"), c.includes("hovered"), c.includes("matched")]),
    );
  });

  test.each([
    [null, "", ["edge", "edge"]],
    [null, "x", ["edge dimmed", "edge dimmed"]],
    ["b", "", ["edge highlighted", "edge dimmed"]],
  ] as const)("edges with hover %s and filter %j", (hovered, filter, classes) => {
    expect(data.edges.map((e) => edgeClass(e, hovered, filter))).toEqual(classes);
  });
});

describe("large graphs", () => {
  test.each([
    { nodes: 50, k: 0.1, drawn: true },
    { nodes: 800, k: 0.2, drawn: true },
    { nodes: 5000, k: 0.2, drawn: false },
    { nodes: 5000, k: 0.35, drawn: false },
    { nodes: 5000, k: 0.5, drawn: true },
  ])("labels of $nodes nodes at scale $k drawn: $drawn", ({ nodes, k, drawn }) => {
    expect(labelsDrawn(nodes, k)).toBe(drawn);
  });
  test("a few new nodes start near the centre, a whole large workspace spread out", () => {
    expect(startSpread(1)).toBe(60);
    expect(startSpread(200)).toBe(60);
    expect(startSpread(5000)).toBeGreaterThan(1500);
  });
});
