import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { ForceLink, SimulationLinkDatum, SimulationNodeDatum } from "d3-force";
import { subscribeGraphSources } from "./graphSources";
import { MinusIcon, PlusIcon, TargetIcon, WaypointsIcon } from "../../ui/icons";
import { buildGraphData, type GraphNode } from "../links/workspaceLinks";
import {
  dimsSome, edgeClass, fitTransform, graphSignature, labelCap, labelOpacity, labelsDrawn, nodeClasses, shownNodes, startSpread,
  wheelFactor, zoomAt, type Transform,
} from "./graphMath";
import { newSimulation } from "./layoutForces";
import { NodeMark, type NodeMarkHandlers } from "./NodeMark";
import { startLayoutWorker, type LayoutClient } from "./layoutClient";
import { visibleBox, type Box } from "./viewport";
import { drawnCoordinate, lineWrite, linesChanged, nodeWrite, pathData, type DrawnLine, type DrawnNode } from "./drawWrites";
import "./graph.css";

type SimNode = GraphNode & SimulationNodeDatum & DrawnNode;
type SimLink = SimulationLinkDatum<SimNode> & { sourceId: string; targetId: string } & DrawnLine;

interface Shown {
  nodes: SimNode[];
  links: SimLink[];
}

type Press =
  | { kind: "pan"; px: number; py: number; x: number; y: number }
  | { kind: "node"; node: SimNode; px: number; py: number; left: number; top: number; moved: boolean };

const zoomStep = 1.35;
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

/** The notes as circles and their links as lines, laid out by a force simulation. */
export function GraphView({ onOpenNote }: { onOpenNote: (id: string) => void }) {
  const [orphans, setOrphans] = useState(true);
  const [filter, setFilter] = useState("");
  const [hovered, setHovered] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown>({ nodes: [], links: [] });

  const svgRef = useRef<SVGSVGElement>(null);
  const groupRef = useRef<SVGGElement>(null);
  const nodeEls = useRef<Array<SVGGElement | null>>([]);
  const edgeEls = useRef<Array<SVGLineElement | null>>([]);
  const otherLines = useRef<SVGPathElement>(null);
  const litLines = useRef<SVGPathElement>(null);
  const hoveredRef = useRef(hovered);
  hoveredRef.current = hovered;
  const transform = useRef<Transform>({ x: 0, y: 0, k: 1 });
  const size = useRef<{ width: number; height: number } | null>(null);
  const press = useRef<Press | null>(null);
  const [pressing, setPressing] = useState(false);
  const [labels, setLabels] = useState(false);
  const signature = useRef<string | null>(null);
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const onOpen = useRef(onOpenNote);
  onOpen.current = onOpenNote;

  const sim = useMemo(() => newSimulation<SimNode, SimLink>(), []);

  // Positions go straight into the drawing: a tick never re-renders the view. Only what moves by
  // a visible amount is written again (as the layout cools, most of a large graph stays still). A large
  // graph also leaves out what is out of view, and writes it when a pan or zoom brings it in.
  const draw = (all = false, repath = false) => {
    const { nodes, links } = shownRef.current;
    const t = transform.current;
    const still = 0.25 / t.k;
    // The drawing's size comes from its resize observer: reading it from the element here would force
    // a layout of every element just written.
    const sz = size.current;
    const box: Box | null =
      nodes.length > labelCap && sz && sz.width > 0 ? visibleBox(t, sz.width, sz.height, viewMargin) : null;
    nodes.forEach((n, i) => {
      const el = nodeEls.current[i];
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
    if (nodes.length > labelCap) drawLinePaths(links, box, still, all || repath);
    else drawLines(links, box, still, all);
  };
  const drawLines = (links: SimLink[], box: Box | null, still: number, all: boolean) => {
    links.forEach((l, i) => {
      const line = edgeEls.current[i];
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
  };
  // A large graph's lines: one path for the lines touching the hovered note, one for all the others.
  const lineCoords = useRef(new Float64Array(0));
  const drawLinePaths = (links: SimLink[], box: Box | null, still: number, force: boolean) => {
    if (lineCoords.current.length !== 4 * links.length) lineCoords.current = new Float64Array(4 * links.length);
    const coords = lineCoords.current;
    links.forEach((l, i) => {
      const s = endOf(l.source);
      const e = endOf(l.target);
      coords[4 * i] = s ? (s.x ?? 0) : NaN;
      coords[4 * i + 1] = s?.y ?? 0;
      coords[4 * i + 2] = e?.x ?? 0;
      coords[4 * i + 3] = e?.y ?? 0;
    });
    if (!linesChanged(links, coords, box, still, force)) return;
    const lit = hoveredRef.current;
    const touches = (l: SimLink) => l.sourceId === lit || l.targetId === lit;
    otherLines.current?.setAttribute("d", pathData(links, coords, (l) => !touches(l)));
    litLines.current?.setAttribute("d", lit === null ? "" : pathData(links, coords, touches));
  };
  const drawRef = useRef(draw);
  drawRef.current = draw;

  // A large graph draws no labels before its first fit or zoom: at the starting scale they would be
  // thousands of texts made for a frame, then dropped when the fit zooms out.
  const placed = useRef(false);
  const applyTransform = (t: Transform, byUser = true) => {
    if (byUser) placed.current = true;
    transform.current = t;
    const g = groupRef.current;
    if (!g) return;
    g.setAttribute("transform", `translate(${t.x},${t.y}) scale(${t.k})`);
    // Every element under the group inherits the property: set again unchanged, it would restyle them all.
    const shade = labelOpacity(t.k);
    if (g.style.getPropertyValue("--graph-label-opacity") !== shade) g.style.setProperty("--graph-label-opacity", shade);
    const count = shownRef.current.nodes.length;
    setLabels(labelsDrawn(count, t.k) && (count <= labelCap || placed.current));
    // What the new view brings in gets drawn (only a large graph leaves anything out).
    if (shownRef.current.nodes.length > labelCap) drawRef.current();
  };
  const drawingSize = () => {
    const svg = svgRef.current;
    return size.current ?? (svg ? { width: svg.clientWidth, height: svg.clientHeight } : null);
  };
  const fit = () => {
    const sz = drawingSize();
    const t = sz && fitTransform(shownRef.current.nodes, sz.width, sz.height);
    if (t) applyTransform(t);
  };
  const zoomBy = (factor: number, px?: number, py?: number) => {
    const sz = drawingSize();
    if (!sz) return;
    applyTransform(zoomAt(transform.current, factor, px ?? sz.width / 2, py ?? sz.height / 2));
  };

  // A large graph settles in a worker, where one is available: the page only draws the positions it sends.
  const layout = useRef<LayoutClient | null | undefined>(undefined);
  useEffect(() => {
    sim.on("tick", () => drawRef.current());
    return () => {
      sim.on("tick", null);
      sim.stop();
      layout.current?.stop();
      layout.current = undefined;
    };
  }, [sim]);
  const layOut = (nodes: SimNode[], links: SimLink[], alpha: number) => {
    if (nodes.length <= labelCap) {
      // A run for the graph as it was must not move these nodes or cool this layout later.
      layout.current?.cancel();
      return false;
    }
    if (layout.current === undefined) {
      layout.current = startLayoutWorker((running) => {
        layout.current = null;
        if (running) sim.alpha(Math.max(sim.alpha(), alpha)).restart();
      });
    }
    const worker = layout.current;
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
        sim.alpha(answer.alpha);
        drawRef.current();
      },
    );
    if (laid) sim.stop();
    return laid;
  };

  // New data feeds the running layout: kept nodes keep their objects, and so their positions.
  // Unchanged data (same signature) neither re-renders the view nor reheats the layout.
  const orphansRef = useRef(orphans);
  orphansRef.current = orphans;
  // The link index hands back the same data object while no note's links, title or archiving changed:
  // a record change that touches none of them (a pin, a timestamp) costs nothing more here.
  const lastInput = useRef<{ data: unknown; orphans: boolean } | null>(null);
  const update = () => {
    const data = buildGraphData();
    if (lastInput.current?.data === data && lastInput.current.orphans === orphansRef.current) return;
    lastInput.current = { data, orphans: orphansRef.current };
    const nodes = shownNodes(data, orphansRef.current);
    const sig = graphSignature(nodes, data);
    if (sig === signature.current) return;
    signature.current = sig;
    const previous = new Map(sim.nodes().map((n) => [n.id, n]));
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
    sim.nodes(next);
    sim.force<ForceLink<SimNode, SimLink>>("link")!.links(links);
    const alpha = previous.size === 0 ? 1 : 0.45;
    if (!layOut(next, links, alpha)) sim.alpha(alpha).restart();
    setShown({ nodes: next, links });
  };
  const updateRef = useRef(update);
  updateRef.current = update;

  useEffect(() => updateRef.current(), [orphans]);
  useEffect(() => subscribeGraphSources(() => updateRef.current()), []);

  // Freshly rendered elements get their positions before the next paint.
  useLayoutEffect(() => {
    drawRef.current(true);
    applyTransform(transform.current, false);
  }, [shown]);

  // A large graph draws the hovered note's lines apart, in the accent.
  const large = shown.nodes.length > labelCap;
  useLayoutEffect(() => {
    if (large) drawRef.current(false, true);
  }, [hovered, large]);

  // First fit, once per mount, shortly after the first nodes appear.
  const fitted = useRef(false);
  useEffect(() => {
    if (fitted.current || shown.nodes.length === 0) return;
    fitted.current = true;
    const timer = setTimeout(fit, 450);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown.nodes.length > 0]);

  // The wheel zooms around the pointer; the listener is not passive, so the page does not scroll.
  // A resized drawing shows more or less of the plane: a large graph draws what came into view. Observed
  // from before the first paint, so that a large graph is fitted in its first frame, once laid out: fitted
  // later, every element out of the starting view would be written and restyled a second time.
  const hasDrawing = shown.nodes.length > 0;
  useLayoutEffect(() => {
    const svg = svgRef.current;
    if (!svg || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      size.current = { width: entry.contentRect.width, height: entry.contentRect.height };
      if (shownRef.current.nodes.length <= labelCap) return;
      if (placed.current) drawRef.current();
      else fit();
    });
    observer.observe(svg);
    return () => {
      observer.disconnect();
      size.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasDrawing]);
  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const rect = svg.getBoundingClientRect();
      zoomBy(wheelFactor(e.deltaY), e.clientX - rect.left, e.clientY - rect.top);
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => svg.removeEventListener("wheel", onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasDrawing]);

  const onBackgroundDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || press.current) return;
    press.current = { kind: "pan", px: e.clientX, py: e.clientY, x: transform.current.x, y: transform.current.y };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setPressing(true);
  };
  const onNodeDown = (e: ReactPointerEvent<SVGGElement>, id: string) => {
    const node = shownRef.current.nodes.find((n) => n.id === id);
    if (e.button !== 0 || !node) return;
    e.stopPropagation();
    const rect = svgRef.current!.getBoundingClientRect();
    press.current = { kind: "node", node, px: e.clientX, py: e.clientY, left: rect.left, top: rect.top, moved: false };
    svgRef.current!.setPointerCapture?.(e.pointerId);
  };
  const onMove = (e: ReactPointerEvent<SVGSVGElement>) => {
    const p = press.current;
    if (!p) return;
    if (p.kind === "pan") {
      applyTransform({ ...transform.current, x: p.x + e.clientX - p.px, y: p.y + e.clientY - p.py });
      return;
    }
    if (!p.moved) {
      if (Math.hypot(e.clientX - p.px, e.clientY - p.py) < 4) return;
      p.moved = true;
      // The dragged node leads the layout from here, on this thread.
      layout.current?.cancel();
      sim.alphaTarget(0.3).restart();
    }
    const t = transform.current;
    p.node.fx = (e.clientX - p.left - t.x) / t.k;
    p.node.fy = (e.clientY - p.top - t.y) / t.k;
  };
  const onUp = () => {
    const p = press.current;
    press.current = null;
    setPressing(false);
    if (!p || p.kind !== "node") return;
    if (p.moved) {
      p.node.fx = null;
      p.node.fy = null;
      sim.alphaTarget(0);
      // A large graph cools down in the worker again.
      layOut(shownRef.current.nodes, shownRef.current.links, sim.alpha());
    } else {
      onOpen.current(p.node.id);
    }
  };

  const onNodeDownRef = useRef(onNodeDown);
  onNodeDownRef.current = onNodeDown;
  const markHandlers = useMemo<NodeMarkHandlers>(
    () => ({
      down: (e, id) => onNodeDownRef.current(e, id),
      enter: (id) => setHovered(id),
      leave: (id) => setHovered((h) => (h === id ? null : h)),
    }),
    [],
  );

  const plainEdges = useMemo(() => shown.links.map((l) => ({ source: l.sourceId, target: l.targetId })), [shown]);
  const classes = nodeClasses(shown.nodes, plainEdges, hovered, filter, large ? "group" : "each");
  nodeEls.current.length = shown.nodes.length;
  edgeEls.current.length = large ? 0 : shown.links.length;

  return (
    <main className="graph-page graph-view" aria-label="Graphe des connexions">
      <div className="graph-toolbar">
        <h2 className="graph-heading">
          <WaypointsIcon /> Graphe
        </h2>
        <span className="graph-stats">
          {shown.nodes.length} notes · {shown.links.length} liens
        </span>
        <input
          className="graph-filter"
          type="search"
          placeholder="Filtrer les notes…"
          aria-label="Filtrer les notes du graphe"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        <label className="graph-orphans">
          <input type="checkbox" checked={orphans} onChange={(e) => setOrphans(e.target.checked)} /> Notes isolées
        </label>
      </div>
      {shown.nodes.length === 0 ? (
        <p className="empty-hint graph-empty">
          Aucune note à afficher. Reliez vos notes avec la syntaxe [[Titre]] pour voir apparaître le graphe.
        </p>
      ) : (
        <svg
          ref={svgRef}
          className={`graph-svg${pressing ? " grabbing" : ""}${large ? " many" : ""}`}
          onPointerDown={onBackgroundDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onPointerCancel={onUp}
        >
          <g ref={groupRef}>
            <g className="graph-edges">
              {large ? (
                <>
                  {/* The lines touching no hovered note take the class any such line takes. */}
                  <path ref={otherLines} className={edgeClass({ source: "", target: "" }, hovered, filter)} />
                  <path ref={litLines} className="edge highlighted" />
                </>
              ) : (
                shown.links.map((l, i) => (
                  <line
                    key={`${l.sourceId}>${l.targetId}`}
                    ref={(el) => (edgeEls.current[i] = el)}
                    className={edgeClass(plainEdges[i], hovered, filter)}
                  />
                ))
              )}
            </g>
            <g className={`graph-nodes${large && dimsSome(hovered, filter) ? " dimming" : ""}`}>
              {shown.nodes.map((node, i) => (
                <NodeMark
                  key={node.id}
                  id={node.id}
                  title={node.title}
                  links={node.links}
                  index={i}
                  className={classes.get(node.id)!}
                  label={labels || node.id === hovered}
                  els={nodeEls}
                  handlers={markHandlers}
                />
              ))}
            </g>
          </g>
        </svg>
      )}
      <div className="graph-zoom" role="group" aria-label="Zoom">
        <button type="button" className="icon-btn" title="Zoomer" aria-label="Zoomer" onClick={() => zoomBy(zoomStep)}>
          <PlusIcon />
        </button>
        <button type="button" className="icon-btn" title="Dézoomer" aria-label="Dézoomer" onClick={() => zoomBy(1 / zoomStep)}>
          <MinusIcon />
        </button>
        <button type="button" className="icon-btn" title="Recadrer le graphe" aria-label="Recadrer" onClick={fit}>
          <TargetIcon />
        </button>
      </div>
    </main>
  );
}
