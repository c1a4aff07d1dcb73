import { nodeRadius, type NodeLook, type Transform } from "./graphMath";
import type { FramePlan, PlacedLine, PlacedNode } from "./framePlan";
import { hoveredScale } from "./hitTest";

/** The theme's colours and font, read from the drawing's style. */
export interface Palette {
  accent: string;
  background: string;
  line: string;
  label: string;
  strongLabel: string;
  font: string;
}

export interface Frame {
  plan: FramePlan;
  nodes: Array<PlacedNode & { title: string }>;
  lines: PlacedLine[];
  looks: NodeLook[];
  transform: Transform;
  /** The drawing's size in CSS pixels, and how many device pixels each one is. */
  width: number;
  height: number;
  ratio: number;
  palette: Palette;
  /** Whether some nodes are dimmed (the lines not lit then are too). */
  dimming: boolean;
  /** The labels' opacity, 0 when they are not drawn (the hovered node's label is drawn whatever it is). */
  labelAlpha: number;
}

const endOf = (end: PlacedLine["source"]) => (typeof end === "object" ? end : null);

function strokeLines(ctx: CanvasRenderingContext2D, lines: PlacedLine[], picked: number[], colour: string, width: number, alpha: number): void {
  if (picked.length === 0) return;
  ctx.beginPath();
  for (const i of picked) {
    const s = endOf(lines[i].source)!;
    const e = endOf(lines[i].target)!;
    ctx.moveTo(s.x ?? 0, s.y ?? 0);
    ctx.lineTo(e.x ?? 0, e.y ?? 0);
  }
  ctx.globalAlpha = alpha;
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

function circles(ctx: CanvasRenderingContext2D, nodes: PlacedNode[], picked: number[], scale: number): void {
  ctx.beginPath();
  for (const i of picked) {
    const n = nodes[i];
    const r = nodeRadius(n.links) * scale;
    ctx.moveTo((n.x ?? 0) + r, n.y ?? 0);
    ctx.arc(n.x ?? 0, n.y ?? 0, r, 0, 2 * Math.PI);
  }
}

/**
 * A rim narrower than this on screen (device pixels) is not seen, and stroking it costs more than filling the
 * circles: zoomed out over tens of thousands of notes it held the page for seconds at each frame.
 */
export const unseenRimPx = 0.35;

/** One group of nodes as the drawing's styles have them: filled, rimmed with the background, matches rimmed in the accent. */
function paintNodes(ctx: CanvasRenderingContext2D, f: Frame, picked: number[], dimmed: boolean, scale: number, rim: string): void {
  if (picked.length === 0) return;
  const p = f.palette;
  circles(ctx, f.nodes, picked, scale);
  ctx.globalAlpha = dimmed ? 0.17 : 0.85;
  ctx.fillStyle = p.accent;
  ctx.fill();
  ctx.globalAlpha = dimmed ? 0.2 : 1;
  ctx.strokeStyle = rim;
  ctx.lineWidth = 1.5;
  if (rim === p.accent || 1.5 * f.transform.k * f.ratio >= unseenRimPx) ctx.stroke();
  const matched = picked.filter((i) => f.looks[i]?.matched);
  if (matched.length === 0) return;
  circles(ctx, f.nodes, matched, scale);
  ctx.strokeStyle = p.accent;
  ctx.lineWidth = 2.5;
  ctx.stroke();
}

function paintLabels(ctx: CanvasRenderingContext2D, f: Frame): void {
  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";
  const label = (i: number, alpha: number) => {
    const n = f.nodes[i];
    const scale = f.looks[i]?.hovered ? hoveredScale : 1;
    ctx.globalAlpha = alpha;
    ctx.fillText(n.title, n.x ?? 0, (n.y ?? 0) + nodeRadius(n.links) * scale + 15);
  };
  if (f.labelAlpha > 0) {
    ctx.font = `11px ${f.palette.font}`;
    ctx.fillStyle = f.palette.label;
    for (const i of f.plan.dimmed) label(i, f.labelAlpha * 0.2);
    for (const i of f.plan.bright) label(i, f.labelAlpha);
  }
  if (f.plan.top >= 0) {
    ctx.font = `600 11px ${f.palette.font}`;
    ctx.fillStyle = f.palette.strongLabel;
    label(f.plan.top, 1);
  }
}

/** Paints a whole frame: the lines, the nodes bottom to top, then the labels over them. */
export function paintFrame(ctx: CanvasRenderingContext2D, f: Frame): void {
  const { transform: t, ratio } = f;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, f.width * ratio, f.height * ratio);
  ctx.setTransform(ratio * t.k, 0, 0, ratio * t.k, ratio * t.x, ratio * t.y);
  strokeLines(ctx, f.lines, f.plan.otherLines, f.palette.line, 1.2, f.dimming ? 0.18 : 1);
  strokeLines(ctx, f.lines, f.plan.litLines, f.palette.accent, 1.8, 1);
  paintNodes(ctx, f, f.plan.dimmed, true, 1, f.palette.background);
  paintNodes(ctx, f, f.plan.bright, false, 1, f.palette.background);
  if (f.plan.top >= 0) paintNodes(ctx, f, [f.plan.top], false, hoveredScale, f.palette.accent);
  paintLabels(ctx, f);
  ctx.globalAlpha = 1;
}
