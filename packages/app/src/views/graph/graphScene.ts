import type { ForceLink } from "d3-force";
import type { GraphData } from "../links/workspaceLinks";
import { fitTransform, graphSignature, labelCap, labelOpacity, labelsDrawn, shownNodes, startSpread, zoomAt, type Transform } from "./graphMath";
import { newSimulation } from "./layoutForces";
import { startLayoutWorker, type LayoutClient } from "./layoutClient";
import { SceneDrawing, type SceneElements, type Shown, type SimLink, type SimNode } from "./sceneDraw";
import { CanvasDrawing, type CanvasInput } from "./canvasDrawing";

type Press =
  | { kind: "pan"; px: number; py: number; x: number; y: number }
  | { kind: "node"; node: SimNode; px: number; py: number; left: number; top: number; moved: boolean };

/** What the scene tells the view, which renders from it. */
export interface SceneHost {
  shown(shown: Shown): void;
  labels(drawn: boolean): void;
  pressing(pressed: boolean): void;
  open(id: string): void;
  /** The hovered note and the filter text, which a large graph's canvas draws from. */
  hovered(): string | null;
  filter(): string;
  /** Whether the layout is still moving the nodes. */
  settling(moving: boolean): void;
}

/**
 * The graph's imperative side: the layout (on this thread, or in a worker for a large graph), the drawing
 * (positions written into a small graph's elements, a large graph painted on a canvas), the view's pan and
 * zoom, and node drags. The view renders the elements and hands them over; the scene never re-renders the
 * view except through its host.
 */
export class GraphScene {
  readonly els: SceneElements = { nodes: [], edges: [] };
  svg: SVGSVGElement | null = null;
  readonly canvas = new CanvasDrawing(() => this.canvasInput());
  group: SVGGElement | null = null;
  /** From the drawing's resize observer. */
  size: { width: number; height: number } | null = null;
  private transform: Transform = { x: 0, y: 0, k: 1 };
  private current: Shown = { nodes: [], links: [] };
  private readonly drawing = new SceneDrawing(this.els);
  private readonly sim = newSimulation<SimNode, SimLink>();
  /** Not yet started (undefined), unavailable or failed (null), or the worker laying a large graph out. */
  private layout: LayoutClient | null | undefined = undefined;
  private signature: string | null = null;
  private lastInput: { data: GraphData; orphans: boolean } | null = null;
  private press: Press | null = null;
  /** The user (or the first automatic fit) has placed the view; until then a large graph is kept fitted
   * as it unfolds, and draws no labels, which the fit would take away again. */
  private placed = false;
  /** The first automatic fit, once per mount, has been scheduled. */
  fitted = false;
  /** The layout is still moving the nodes. */
  private moving = false;

  constructor(private readonly host: SceneHost) {}

  get shown(): Shown {
    return this.current;
  }

  get large(): boolean {
    return this.current.nodes.length > labelCap;
  }

  /** Draws every layout step from now on (the view mounted). */
  start(): void {
    this.sim.on("tick", () => this.draw());
    this.sim.on("end", () => this.settle(false));
  }

  /** Stops the layout and its worker (the view unmounted); `start` resumes drawing. */
  stop(): void {
    this.sim.on("tick", null);
    this.sim.on("end", null);
    this.sim.stop();
    this.canvas.cancel();
    this.layout?.stop();
    this.layout = undefined;
  }

  draw(all = false): void {
    if (this.large) this.canvas.request();
    else this.drawing.draw(this.current, this.transform, all);
  }

  /** Draws freshly rendered elements and applies the view again (before the next paint). */
  rendered(): void {
    this.draw(true);
    this.applyTransform(this.transform, false);
  }

  /** The drawing: a small graph's SVG or a large graph's canvas. */
  get surface(): Element | null {
    return this.svg ?? this.canvas.canvas;
  }

  private canvasInput(): CanvasInput {
    const size = this.drawingSize();
    if (!this.placed && size) this.transform = fitTransform(this.current.nodes, size.width, size.height) ?? this.transform;
    const k = this.transform.k;
    return {
      shown: this.current,
      transform: this.transform,
      size,
      hovered: this.host.hovered(),
      filter: this.host.filter(),
      labelAlpha: this.placed ? Number(labelOpacity(k)) : 0,
    };
  }

  applyTransform(t: Transform, byUser = true): void {
    if (byUser) this.placed = true;
    this.transform = t;
    if (this.large) {
      this.canvas.request();
      return;
    }
    const g = this.group;
    if (!g) return;
    g.setAttribute("transform", `translate(${t.x},${t.y}) scale(${t.k})`);
    // Every element under the group inherits the property: set again unchanged, it would restyle them all.
    const shade = labelOpacity(t.k);
    if (g.style.getPropertyValue("--graph-label-opacity") !== shade) g.style.setProperty("--graph-label-opacity", shade);
    this.host.labels(labelsDrawn(this.current.nodes.length, t.k));
  }

  private drawingSize(): { width: number; height: number } | null {
    const el = this.surface;
    return this.size ?? (el ? { width: el.clientWidth, height: el.clientHeight } : null);
  }

  fit(): void {
    const sz = this.drawingSize();
    const t = sz && fitTransform(this.current.nodes, sz.width, sz.height);
    if (!t) return;
    if (this.large && this.moving) {
      // A fit taken while the layout still spreads the nodes would leave the outer ones out of view a moment
      // later: the canvas is kept fitted as the layout goes, and the view is placed once it rests.
      this.placed = false;
      this.transform = t;
      this.canvas.request();
      return;
    }
    this.applyTransform(t);
  }

  private settle(moving: boolean): void {
    this.moving = moving;
    this.host.settling(moving);
    if (!moving && this.large && !this.placed) this.fit();
  }

  zoomBy(factor: number, px?: number, py?: number): void {
    const sz = this.drawingSize();
    if (!sz) return;
    this.applyTransform(zoomAt(this.transform, factor, px ?? sz.width / 2, py ?? sz.height / 2));
  }

  /** The drawing was resized: a large graph's canvas is drawn again at its new size. */
  resized(size: { width: number; height: number }): void {
    this.size = size;
    if (this.large) this.canvas.request();
  }

  /**
   * New data feeds the running layout: kept nodes keep their objects, and so their positions. Unchanged data
   * (the same object from the link index, or the same signature) neither re-renders the view nor reheats the
   * layout: a record change that touches no link costs nothing more here.
   */
  update(data: GraphData, orphans: boolean): void {
    if (this.lastInput?.data === data && this.lastInput.orphans === orphans) return;
    this.lastInput = { data, orphans };
    const nodes = shownNodes(data, orphans);
    const sig = graphSignature(nodes, data);
    if (sig === this.signature) return;
    this.signature = sig;
    const previous = new Map(this.sim.nodes().map((n) => [n.id, n]));
    const spread = startSpread(nodes.reduce((c, node) => (previous.has(node.id) ? c : c + 1), 0));
    const next: SimNode[] = nodes.map((node) => {
      const kept = previous.get(node.id);
      if (kept) {
        kept.title = node.title;
        kept.links = node.links;
        return kept;
      }
      return { ...node, x: (Math.random() * 2 - 1) * spread, y: (Math.random() * 2 - 1) * spread };
    });
    const ids = new Set(next.map((n) => n.id));
    const links: SimLink[] = data.edges
      .filter((e) => ids.has(e.source) && ids.has(e.target))
      .map((e) => ({ source: e.source, target: e.target, sourceId: e.source, targetId: e.target }));
    this.sim.nodes(next);
    this.sim.force<ForceLink<SimNode, SimLink>>("link")!.links(links);
    const alpha = previous.size === 0 ? 1 : 0.45;
    this.current = { nodes: next, links };
    this.settle(true);
    if (!this.layOut(next, links, alpha)) this.sim.alpha(alpha).restart();
    this.host.shown(this.current);
    this.draw();
  }

  /** A large graph settles in a worker, where one is available: the page only draws the positions it sends. */
  private layOut(nodes: SimNode[], links: SimLink[], alpha: number): boolean {
    if (nodes.length <= labelCap) {
      // A run for the graph as it was must not move these nodes or cool this layout later.
      this.layout?.cancel();
      return false;
    }
    if (this.layout === undefined) {
      this.layout = startLayoutWorker((running) => {
        this.layout = null;
        if (running) this.sim.alpha(Math.max(this.sim.alpha(), alpha)).restart();
      });
    }
    const worker = this.layout;
    if (!worker) return false;
    const laid = worker.lay(
      {
        nodes: nodes.map((n) => ({ id: n.id, links: n.links, x: n.x ?? 0, y: n.y ?? 0 })),
        edges: links.map((l) => ({ source: l.sourceId, target: l.targetId })),
        alpha,
      },
      (answer) => {
        nodes.forEach((n, i) => {
          if (n.fx != null) return;
          n.x = answer.positions[2 * i];
          n.y = answer.positions[2 * i + 1];
          n.vx = n.vy = 0;
        });
        this.sim.alpha(answer.alpha);
        this.draw();
        if (answer.done) this.settle(false);
      },
    );
    if (laid) this.sim.stop();
    return laid;
  }

  /** Whether a pan or a press on a node is under way. */
  get pressed(): boolean {
    return this.press !== null;
  }

  /** A press on the drawing's background starts a pan; answers whether it did (the view captures the pointer). */
  backgroundDown(button: number, clientX: number, clientY: number): boolean {
    if (button !== 0 || this.press) return false;
    this.press = { kind: "pan", px: clientX, py: clientY, x: this.transform.x, y: this.transform.y };
    this.host.pressing(true);
    return true;
  }

  /** A press on a node: a drag or, released without moving, a click; answers whether it was taken. */
  nodeDown(button: number, id: string, clientX: number, clientY: number): boolean {
    const node = this.current.nodes.find((n) => n.id === id);
    const surface = this.surface;
    if (button !== 0 || !node || !surface) return false;
    const rect = surface.getBoundingClientRect();
    this.press = { kind: "node", node, px: clientX, py: clientY, left: rect.left, top: rect.top, moved: false };
    return true;
  }

  move(clientX: number, clientY: number): void {
    const p = this.press;
    if (!p) return;
    if (p.kind === "pan") {
      this.applyTransform({ ...this.transform, x: p.x + clientX - p.px, y: p.y + clientY - p.py });
      return;
    }
    if (!p.moved) {
      if (Math.hypot(clientX - p.px, clientY - p.py) < 4) return;
      p.moved = true;
      // The dragged node leads the layout from here, on this thread.
      this.layout?.cancel();
      this.settle(true);
      this.sim.alphaTarget(0.3).restart();
    }
    const t = this.transform;
    p.node.fx = (clientX - p.left - t.x) / t.k;
    p.node.fy = (clientY - p.top - t.y) / t.k;
  }

  up(): void {
    const p = this.press;
    this.press = null;
    this.host.pressing(false);
    if (!p || p.kind !== "node") return;
    if (p.moved) {
      p.node.fx = null;
      p.node.fy = null;
      this.sim.alphaTarget(0);
      // A large graph cools down in the worker again.
      this.layOut(this.current.nodes, this.current.links, this.sim.alpha());
    } else {
      this.host.open(p.node.id);
    }
  }
}
