import { nodeLooks, type NodeLook, type Transform } from "./graphMath";
import { planFrame, plannedNodes, type FramePlan } from "./framePlan";
import { nodeAt } from "./hitTest";
import { paintFrame, type Palette } from "./canvasPaint";
import type { Shown } from "./sceneDraw";
import { visibleBox } from "./viewport";

/** What a frame is drawn from, read at the frame. */
export interface CanvasInput {
  shown: Shown;
  transform: Transform;
  size: { width: number; height: number } | null;
  hovered: string | null;
  filter: string;
  /** The labels' opacity, 0 when not drawn. */
  labelAlpha: number;
}

/** How far out of view (plane units) a node is still drawn: its circle and label may reach in. */
const viewMargin = 160;

const emptyPlan: FramePlan = { dimmed: [], bright: [], top: -1, litLines: [], otherLines: [] };

function readPalette(el: Element): Palette {
  const style = getComputedStyle(el);
  const v = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    accent: v("--accent", "#8a6700"),
    background: v("--bg", "#fff"),
    line: v("--border-strong", "rgba(0, 0, 0, .14)"),
    label: v("--fg-muted", "#555"),
    strongLabel: v("--fg-strong", "#111"),
    font: v("--ui-font", "sans-serif"),
  };
}

/**
 * A large graph drawn on one canvas: a frame costs a few paths whatever the number of nodes, where one
 * element per node cost the browser a style, layout and paint of each. Frames are drawn at most once per
 * display frame, from what the scene holds then. The canvas carries how many nodes its last frame drew
 * (`data-drawn`), for whoever waits on the drawing.
 */
export class CanvasDrawing {
  private el: HTMLCanvasElement | null = null;
  private ctx: CanvasRenderingContext2D | null = null;
  private pending: number | null = null;
  private plan: FramePlan = emptyPlan;
  private transform: Transform = { x: 0, y: 0, k: 1 };
  private looks: { shown: Shown; hovered: string | null; filter: string; looks: NodeLook[] } | null = null;
  /** The colours are read at each frame: a change of theme or accent on the page's root paints one. */
  private theme: MutationObserver | null = null;

  constructor(private readonly input: () => CanvasInput) {}

  get canvas(): HTMLCanvasElement | null {
    return this.el;
  }

  set canvas(el: HTMLCanvasElement | null) {
    if (el === this.el) return;
    this.el = el;
    this.ctx = el?.getContext("2d") ?? null;
    this.plan = emptyPlan;
    this.theme?.disconnect();
    this.theme = null;
    if (!el) {
      this.cancel();
      return;
    }
    if (typeof MutationObserver !== "undefined") {
      this.theme = new MutationObserver(() => this.request());
      this.theme.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme", "style", "class"] });
    }
    this.request();
  }

  /** Draws at the next display frame (once, however often asked before it). */
  request(): void {
    if (this.pending !== null || !this.el) return;
    this.pending = requestAnimationFrame(() => {
      this.pending = null;
      this.paint();
    });
  }

  cancel(): void {
    if (this.pending !== null) cancelAnimationFrame(this.pending);
    this.pending = null;
  }

  /** The id of the node drawn under a point of the canvas (CSS pixels), or null. */
  nodeAt(px: number, py: number): string | null {
    const nodes = this.input().shown.nodes;
    const i = nodeAt(this.plan, nodes, this.transform, px, py);
    return i >= 0 ? (nodes[i]?.id ?? null) : null;
  }

  private looksOf(input: CanvasInput): NodeLook[] {
    const cached = this.looks;
    if (cached && cached.shown === input.shown && cached.hovered === input.hovered && cached.filter === input.filter) return cached.looks;
    const edges = input.shown.links.map((l) => ({ source: l.sourceId, target: l.targetId }));
    const looks = nodeLooks(input.shown.nodes, edges, input.hovered, input.filter);
    this.looks = { shown: input.shown, hovered: input.hovered, filter: input.filter, looks };
    return looks;
  }

  private paint(): void {
    const el = this.el;
    const ctx = this.ctx;
    if (!el || !ctx) return;
    const input = this.input();
    const width = input.size?.width ?? el.clientWidth;
    const height = input.size?.height ?? el.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(width * ratio));
    const h = Math.max(1, Math.round(height * ratio));
    if (el.width !== w) el.width = w;
    if (el.height !== h) el.height = h;
    const { shown, transform, hovered, filter } = input;
    const looks = this.looksOf(input);
    const box = width > 0 && height > 0 ? visibleBox(transform, width, height, viewMargin) : null;
    this.plan = planFrame(shown.nodes, shown.links, looks, box, hovered);
    this.transform = transform;
    paintFrame(ctx, {
      plan: this.plan,
      nodes: shown.nodes,
      lines: shown.links,
      looks,
      transform,
      width,
      height,
      ratio,
      palette: readPalette(el),
      dimming: hovered !== null || filter.trim() !== "",
      labelAlpha: input.labelAlpha,
    });
    const drawn = String(plannedNodes(this.plan));
    if (el.dataset.drawn !== drawn) el.dataset.drawn = drawn;
  }
}
