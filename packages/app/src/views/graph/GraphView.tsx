import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { subscribeGraphSources } from "./graphSources";
import { buildGraphData } from "../links/workspaceLinks";
import { dimsSome, edgeClass, labelCap, nodeClasses, wheelFactor } from "./graphMath";
import { GraphToolbar, ZoomControls } from "./GraphControls";
import { GraphScene } from "./graphScene";
import { NodeMark, type NodeMarkHandlers } from "./NodeMark";
import type { Shown } from "./sceneDraw";
import "./graph.css";

/** The drawing's size and wheel zoom, observed again whenever the drawing appears. */
function useDrawingEvents(scene: GraphScene, hasDrawing: boolean): void {
  // Observed from before the first paint, so that a large graph is fitted in its first frame, once laid out:
  // fitted later, every element out of the starting view would be written and restyled a second time.
  useLayoutEffect(() => {
    const svg = scene.svg;
    if (!svg || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => scene.resized({ width: entry.contentRect.width, height: entry.contentRect.height }));
    observer.observe(svg);
    return () => {
      observer.disconnect();
      scene.size = null;
    };
  }, [scene, hasDrawing]);
  // The wheel zooms around the pointer; the listener is not passive, so the page does not scroll.
  useEffect(() => {
    const svg = scene.svg;
    if (!svg) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const rect = svg.getBoundingClientRect();
      scene.zoomBy(wheelFactor(e.deltaY), e.clientX - rect.left, e.clientY - rect.top);
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => svg.removeEventListener("wheel", onWheel);
  }, [scene, hasDrawing]);
}

/** The notes as circles and their links as lines, laid out by a force simulation (see GraphScene). */
export function GraphView({ onOpenNote }: { onOpenNote: (id: string) => void }) {
  const [orphans, setOrphans] = useState(true);
  const [filter, setFilter] = useState("");
  const [hovered, setHovered] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown>({ nodes: [], links: [] });
  const [pressing, setPressing] = useState(false);
  const [labels, setLabels] = useState(false);
  // The scene reads the latest of these through its host, without re-creating it.
  const live = useRef({ hovered: null as string | null, orphans: true, open: onOpenNote }).current;
  live.hovered = hovered;
  live.orphans = orphans;
  live.open = onOpenNote;
  const scene = useMemo(
    () =>
      new GraphScene({
        shown: setShown,
        labels: setLabels,
        pressing: setPressing,
        open: (id) => live.open(id),
        hovered: () => live.hovered,
      }),
    [live],
  );
  useEffect(() => {
    scene.start();
    return () => scene.stop();
  }, [scene]);

  useEffect(() => scene.update(buildGraphData(), orphans), [scene, orphans]);
  useEffect(() => subscribeGraphSources(() => scene.update(buildGraphData(), live.orphans)), [scene, live]);

  // Freshly rendered elements get their positions before the next paint.
  useLayoutEffect(() => scene.rendered(), [scene, shown]);

  // A large graph draws the hovered note's lines apart, in the accent.
  const large = shown.nodes.length > labelCap;
  useLayoutEffect(() => {
    if (large) scene.draw(false, true);
  }, [scene, hovered, large]);

  // First fit, once per mount, shortly after the first nodes appear.
  const hasDrawing = shown.nodes.length > 0;
  useEffect(() => {
    if (!hasDrawing || scene.fitted) return;
    scene.fitted = true;
    const timer = setTimeout(() => scene.fit(), 450);
    return () => clearTimeout(timer);
  }, [scene, hasDrawing]);

  useDrawingEvents(scene, hasDrawing);

  const markHandlers = useMemo<NodeMarkHandlers>(
    () => ({
      down: (e, id) => {
        if (!scene.nodeDown(e.button, id, e.clientX, e.clientY)) return;
        e.stopPropagation();
        scene.svg?.setPointerCapture?.(e.pointerId);
      },
      enter: (id) => setHovered(id),
      leave: (id) => setHovered((h) => (h === id ? null : h)),
    }),
    [scene],
  );
  const nodeEls = useMemo(() => ({ current: scene.els.nodes }), [scene]);

  const plainEdges = useMemo(() => shown.links.map((l) => ({ source: l.sourceId, target: l.targetId })), [shown]);
  const classes = nodeClasses(shown.nodes, plainEdges, hovered, filter, large ? "group" : "each");
  scene.els.nodes.length = shown.nodes.length;
  scene.els.edges.length = large ? 0 : shown.links.length;

  return (
    <main className="graph-page graph-view" aria-label="Graphe des connexions">
      <GraphToolbar
        nodes={shown.nodes.length}
        links={shown.links.length}
        filter={filter}
        onFilter={setFilter}
        orphans={orphans}
        onOrphans={setOrphans}
      />
      {shown.nodes.length === 0 ? (
        <p className="empty-hint graph-empty">
          Aucune note à afficher. Reliez vos notes avec la syntaxe [[Titre]] pour voir apparaître le graphe.
        </p>
      ) : (
        <svg
          ref={(el) => void (scene.svg = el)}
          className={`graph-svg${pressing ? " grabbing" : ""}${large ? " many" : ""}`}
          onPointerDown={(e) => {
            if (scene.backgroundDown(e.button, e.clientX, e.clientY)) e.currentTarget.setPointerCapture?.(e.pointerId);
          }}
          onPointerMove={(e) => scene.move(e.clientX, e.clientY)}
          onPointerUp={() => scene.up()}
          onPointerCancel={() => scene.up()}
        >
          <g ref={(el) => void (scene.group = el)}>
            <g className="graph-edges">
              {large ? (
                <>
                  {/* The lines touching no hovered note take the class any such line takes. */}
                  <path ref={(el) => void (scene.els.otherLines = el)} className={edgeClass({ source: "", target: "" }, hovered, filter)} />
                  <path ref={(el) => void (scene.els.litLines = el)} className="edge highlighted" />
                </>
              ) : (
                shown.links.map((l, i) => (
                  <line
                    key={`${l.sourceId}>${l.targetId}`}
                    ref={(el) => void (scene.els.edges[i] = el)}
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
      <ZoomControls onZoom={(factor) => scene.zoomBy(factor)} onFit={() => scene.fit()} />
    </main>
  );
}
