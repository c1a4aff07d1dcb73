import { describe, expect, test } from "vitest";
import { nodeLooks, nodeRadius } from "./graphMath";
import { planFrame, type PlacedLine, type PlacedNode } from "./framePlan";
import { paintFrame, type Palette } from "./canvasPaint";

const palette: Palette = { accent: "gold", background: "white", line: "grey", label: "slate", strongLabel: "black", font: "sans-serif" };

/** A context that writes down what is painted: each fill, stroke and text with the state it was made in. */
function recorder() {
  const ops: string[] = [];
  let arcs: number[] = [];
  const ctx = {
    globalAlpha: 1, fillStyle: "", strokeStyle: "", lineWidth: 1, font: "", textAlign: "", textBaseline: "",
    setTransform() {}, clearRect() {},
    beginPath() { arcs = []; },
    moveTo() {}, lineTo() {},
    arc(_x: number, _y: number, r: number) { arcs.push(Math.round(r * 100) / 100); },
    fill() { ops.push(`fill ${ctx.fillStyle} ${ctx.globalAlpha} r=${arcs.join(",")}`); },
    stroke() { ops.push(`stroke ${ctx.strokeStyle} ${ctx.globalAlpha} w=${ctx.lineWidth}${arcs.length ? ` r=${arcs.join(",")}` : ""}`); },
    fillText(text: string) { ops.push(`text ${text} ${ctx.fillStyle} ${ctx.globalAlpha}${ctx.font.startsWith("600") ? " bold" : ""}`); },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, ops };
}

// a (1 link) — b (2 links) — c (1 link)
const nodes: Array<PlacedNode & { title: string }> = [
  { id: "a", title: "Alpha", links: 1, x: 0, y: 0 },
  { id: "b", title: "Bêta", links: 2, x: 100, y: 0 },
  { id: "c", title: "Gamma", links: 1, x: 200, y: 0 },
];
const lines: PlacedLine[] = [
  { source: nodes[0], target: nodes[1], sourceId: "a", targetId: "b" },
  { source: nodes[1], target: nodes[2], sourceId: "b", targetId: "c" },
];
const [ra, rb] = [nodeRadius(1), nodeRadius(2)];

describe("painting a canvas frame", () => {
  test.each([
    {
      name: "nothing hovered or filtered, labels shown",
      hovered: null, filter: "", labelAlpha: 1,
      ops: ["stroke grey 1 w=1.2", `fill gold 0.85 r=${ra},${rb},${ra}`, `stroke white 1 w=1.5 r=${ra},${rb},${ra}`, "text Alpha slate 1", "text Bêta slate 1", "text Gamma slate 1"],
    },
    {
      name: "labels faded out at this scale: none drawn",
      hovered: null, filter: "", labelAlpha: 0,
      ops: ["stroke grey 1 w=1.2", `fill gold 0.85 r=${ra},${rb},${ra}`, `stroke white 1 w=1.5 r=${ra},${rb},${ra}`],
    },
    {
      name: "a hovered: its line lit, c dimmed under, a grown on top with its label in bold",
      hovered: "a", filter: "", labelAlpha: 0,
      ops: [
        "stroke grey 0.18 w=1.2", "stroke gold 1 w=1.8",
        `fill gold 0.17 r=${ra}`, `stroke white 0.2 w=1.5 r=${ra}`,
        `fill gold 0.85 r=${rb}`, `stroke white 1 w=1.5 r=${rb}`,
        `fill gold 0.85 r=${Math.round(ra * 135) / 100}`, `stroke gold 1 w=1.5 r=${Math.round(ra * 135) / 100}`,
        "text Alpha black 1 bold",
      ],
    },
    {
      name: "a filter: the others dimmed, the match rimmed in the accent",
      hovered: null, filter: "gam", labelAlpha: 0.5,
      ops: [
        "stroke grey 0.18 w=1.2",
        `fill gold 0.17 r=${ra},${rb}`, `stroke white 0.2 w=1.5 r=${ra},${rb}`,
        `fill gold 0.85 r=${ra}`, `stroke white 1 w=1.5 r=${ra}`, `stroke gold 1 w=2.5 r=${ra}`,
        "text Alpha slate 0.1", "text Bêta slate 0.1", "text Gamma slate 0.5",
      ],
    },
  ])("$name", ({ hovered, filter, labelAlpha, ops }) => {
    const looks = nodeLooks(nodes, lines.map((l) => ({ source: l.sourceId, target: l.targetId })), hovered, filter);
    const plan = planFrame(nodes, lines, looks, null, hovered);
    const { ctx, ops: painted } = recorder();
    paintFrame(ctx, {
      plan, nodes, lines, looks, transform: { x: 0, y: 0, k: 1 }, width: 100, height: 100, ratio: 1, palette,
      dimming: hovered !== null || filter !== "", labelAlpha,
    });
    expect(painted).toEqual(ops);
  });

  test.each([
    { name: "fitted far out: rims too thin to see are not stroked", k: 0.1, ratio: 1, rims: false },
    { name: "the same on a screen of twice the pixels", k: 0.1, ratio: 2, rims: false },
    { name: "a scale where the rims show", k: 0.5, ratio: 1, rims: true },
  ])("$name", ({ k, ratio, rims }) => {
    const looks = nodeLooks(nodes, lines.map((l) => ({ source: l.sourceId, target: l.targetId })), null, "");
    const plan = planFrame(nodes, lines, looks, null, null);
    const { ctx, ops: painted } = recorder();
    paintFrame(ctx, { plan, nodes, lines, looks, transform: { x: 0, y: 0, k }, width: 100, height: 100, ratio, palette, dimming: false, labelAlpha: 0 });
    expect(painted).toEqual([
      "stroke grey 1 w=1.2",
      `fill gold 0.85 r=${ra},${rb},${ra}`,
      ...(rims ? [`stroke white 1 w=1.5 r=${ra},${rb},${ra}`] : []),
    ]);
  });
});
