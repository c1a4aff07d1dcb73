import { useCallback, type PointerEvent as ReactPointerEvent } from "react";
import type { GraphScene } from "./graphScene";

interface Props {
  scene: GraphScene;
  nodes: number;
  links: number;
  hovered: string | null;
  onHover(update: (hovered: string | null) => string | null): void;
  pressing: boolean;
}

/** The pointer's place on the canvas, in CSS pixels from its top left corner. */
const at = (e: ReactPointerEvent<HTMLCanvasElement>) => {
  const rect = e.currentTarget.getBoundingClientRect();
  return { x: e.clientX - rect.left, y: e.clientY - rect.top };
};

/**
 * A large graph, painted by the scene on one canvas. The scene finds the node under the pointer: a press
 * there drags or opens it, elsewhere pans; the hovered note is kept on the canvas (`data-hovered`).
 */
export function GraphCanvas({ scene, nodes, links, hovered, onHover, pressing }: Props) {
  // One ref for the canvas's life: a new one at each render would hand the scene null and the canvas again,
  // dropping what its last frame drew, so a press between a hover's render and the next frame found no node.
  const attach = useCallback((el: HTMLCanvasElement | null) => void (scene.canvas.canvas = el), [scene]);
  const hover = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const p = at(e);
    const id = scene.canvas.nodeAt(p.x, p.y);
    onHover(() => id);
  };
  return (
    <canvas
      ref={attach}
      className={`graph-svg graph-canvas${pressing ? " grabbing" : ""}${hovered !== null && !pressing ? " over-node" : ""}`}
      role="img"
      aria-label={`Graphe de ${nodes} notes et ${links} liens`}
      data-hovered={hovered ?? undefined}
      onPointerDown={(e) => {
        const p = at(e);
        const id = scene.canvas.nodeAt(p.x, p.y);
        const taken = id !== null ? scene.nodeDown(e.button, id, e.clientX, e.clientY) : scene.backgroundDown(e.button, e.clientX, e.clientY);
        if (taken) e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        if (scene.pressed) scene.move(e.clientX, e.clientY);
        else hover(e);
      }}
      onPointerUp={(e) => {
        scene.up();
        hover(e);
      }}
      onPointerCancel={() => scene.up()}
      onPointerLeave={() => {
        if (!scene.pressed) onHover(() => null);
      }}
    />
  );
}
