import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { subscribeGraphSources } from "./graphSources";
import { graphDataIfReady, subscribeLinkIndex } from "../links/workspaceLinks";
import { labelCap, wheelFactor } from "./graphMath";
import { GraphToolbar, ZoomControls } from "./GraphControls";
import { GraphScene } from "./graphScene";
import { GraphSvg } from "./GraphSvg";
import { GraphCanvas } from "./GraphCanvas";
import type { Shown } from "./sceneDraw";
import "./graph.css";

/** The drawing's size and wheel zoom, observed again whenever the drawing appears or changes kind. */
function useDrawingEvents(scene: GraphScene, drawing: "none" | "svg" | "canvas"): void {
  useLayoutEffect(() => {
    const el = scene.surface;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => scene.resized({ width: entry.contentRect.width, height: entry.contentRect.height }));
    observer.observe(el);
    return () => {
      observer.disconnect();
      scene.size = null;
    };
  }, [scene, drawing]);
  // The wheel zooms around the pointer; the listener is not passive, so the page does not scroll.
  useEffect(() => {
    const el = scene.surface;
    if (!el) return;
    const onWheel = (e: Event) => {
      const wheel = e as WheelEvent;
      wheel.preventDefault();
      const rect = el.getBoundingClientRect();
      scene.zoomBy(wheelFactor(wheel.deltaY), wheel.clientX - rect.left, wheel.clientY - rect.top);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [scene, drawing]);
}

/** What reading the notes' links may cost inside one update (ms); the rest is read in the background. */
export const graphReadBudgetMs = 30;

/** The notes as circles and their links as lines, laid out by a force simulation (see GraphScene). */
export function GraphView({ onOpenNote }: { onOpenNote: (id: string) => void }) {
  const [orphans, setOrphans] = useState(true);
  const [filter, setFilter] = useState("");
  const [hovered, setHovered] = useState<string | null>(null);
  const [shown, setShown] = useState<Shown>({ nodes: [], links: [] });
  const [pressing, setPressing] = useState(false);
  const [labels, setLabels] = useState(false);
  const [settling, setSettling] = useState(false);
  /** False while the notes' links are still being read: the view says so instead of drawing a partial graph. */
  const [linksRead, setLinksRead] = useState(true);
  // The scene reads the latest of these through its host, without re-creating it.
  const live = useRef({ hovered: null as string | null, filter: "", orphans: true, open: onOpenNote }).current;
  live.hovered = hovered;
  live.filter = filter;
  live.orphans = orphans;
  live.open = onOpenNote;
  const scene = useMemo(
    () =>
      new GraphScene({
        shown: setShown,
        labels: setLabels,
        pressing: setPressing,
        settling: setSettling,
        open: (id) => live.open(id),
        hovered: () => live.hovered,
        filter: () => live.filter,
      }),
    [live],
  );
  useLayoutEffect(() => {
    scene.start();
    return () => scene.stop();
  }, [scene]);

  const refresh = useCallback(
    (withOrphans: boolean) => {
      const data = graphDataIfReady(graphReadBudgetMs);
      setLinksRead(data !== null);
      if (data) scene.update(data, withOrphans);
    },
    [scene],
  );
  // Before the first paint: the view opens on its drawing, not on a frame of the empty hint.
  useLayoutEffect(() => refresh(orphans), [refresh, orphans]);
  useEffect(() => {
    const again = () => refresh(live.orphans);
    const stopSources = subscribeGraphSources(again);
    const stopLinks = subscribeLinkIndex(again);
    return () => {
      stopSources();
      stopLinks();
    };
  }, [refresh, live]);

  const large = shown.nodes.length > labelCap;
  const drawing = shown.nodes.length === 0 ? "none" : large ? "canvas" : "svg";
  // Freshly rendered elements get their positions before the next paint.
  useLayoutEffect(() => scene.rendered(), [scene, shown, drawing]);
  // A large graph's canvas paints the hover and the filter itself.
  useEffect(() => {
    if (large) scene.draw();
  }, [scene, hovered, filter, large]);

  // First fit, once per mount, shortly after the first nodes appear.
  const hasDrawing = drawing !== "none";
  useEffect(() => {
    if (!hasDrawing || scene.fitted) return;
    scene.fitted = true;
    const timer = setTimeout(() => scene.fit(), 450);
    return () => clearTimeout(timer);
  }, [scene, hasDrawing]);

  useDrawingEvents(scene, drawing);
  const onHover = useCallback((update: (h: string | null) => string | null) => setHovered(update), []);

  return (
    <main className="graph-page graph-view" aria-label="Graphe des connexions" aria-busy={settling || !linksRead}>
      <GraphToolbar
        nodes={shown.nodes.length}
        links={shown.links.length}
        filter={filter}
        onFilter={setFilter}
        orphans={orphans}
        onOrphans={setOrphans}
      />
      {drawing === "none" && !linksRead ? (
        <p className="empty-hint graph-empty graph-reading" role="status">
          Lecture des liens des notes…
        </p>
      ) : drawing === "none" ? (
        <p className="empty-hint graph-empty">
          Aucune note à afficher. Reliez vos notes avec la syntaxe [[Titre]] pour voir apparaître le graphe.
        </p>
      ) : drawing === "canvas" ? (
        <GraphCanvas scene={scene} nodes={shown.nodes.length} links={shown.links.length} hovered={hovered} onHover={onHover} pressing={pressing} />
      ) : (
        <GraphSvg scene={scene} shown={shown} hovered={hovered} onHover={onHover} filter={filter} labels={labels} pressing={pressing} />
      )}
      <ZoomControls onZoom={(factor) => scene.zoomBy(factor)} onFit={() => scene.fit()} />
    </main>
  );
}
