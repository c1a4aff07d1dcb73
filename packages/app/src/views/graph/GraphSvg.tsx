import { useMemo } from "react";
import { edgeClass, nodeClasses } from "./graphMath";
import type { GraphScene } from "./graphScene";
import { NodeMark, type NodeMarkHandlers } from "./NodeMark";
import type { Shown } from "./sceneDraw";

interface Props {
  scene: GraphScene;
  shown: Shown;
  hovered: string | null;
  onHover(update: (hovered: string | null) => string | null): void;
  filter: string;
  labels: boolean;
  pressing: boolean;
}

/** A small graph: one element per note and per link, which the scene moves as the layout runs. */
export function GraphSvg({ scene, shown, hovered, onHover, filter, labels, pressing }: Props) {
  const handlers = useMemo<NodeMarkHandlers>(
    () => ({
      down: (e, id) => {
        if (!scene.nodeDown(e.button, id, e.clientX, e.clientY)) return;
        e.stopPropagation();
        scene.svg?.setPointerCapture?.(e.pointerId);
      },
      enter: (id) => onHover(() => id),
      leave: (id) => onHover((h) => (h === id ? null : h)),
    }),
    [scene, onHover],
  );
  const nodeEls = useMemo(() => ({ current: scene.els.nodes }), [scene]);
  const plainEdges = useMemo(() => shown.links.map((l) => ({ source: l.sourceId, target: l.targetId })), [shown]);
  const classes = nodeClasses(shown.nodes, plainEdges, hovered, filter);
  scene.els.nodes.length = shown.nodes.length;
  scene.els.edges.length = shown.links.length;
  return (
    <svg
      ref={(el) => void (scene.svg = el)}
      className={`graph-svg${pressing ? " grabbing" : ""}`}
      onPointerDown={(e) => {
        if (scene.backgroundDown(e.button, e.clientX, e.clientY)) e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => scene.move(e.clientX, e.clientY)}
      onPointerUp={() => scene.up()}
      onPointerCancel={() => scene.up()}
    >
      <g ref={(el) => void (scene.group = el)}>
        <g className="graph-edges">
          {shown.links.map((l, i) => (
            <line
              key={`${l.sourceId}>${l.targetId}`}
              ref={(el) => void (scene.els.edges[i] = el)}
              className={edgeClass(plainEdges[i], hovered, filter)}
            />
          ))}
        </g>
        <g className="graph-nodes">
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
              handlers={handlers}
            />
          ))}
        </g>
      </g>
    </svg>
  );
}
