import { memo, type MutableRefObject, type PointerEvent as ReactPointerEvent } from "react";
import { nodeRadius } from "./graphMath";

/** What a node's mark reports; the same object for every mark, so that a mark re-renders only for its own props. */
export interface NodeMarkHandlers {
  down(e: ReactPointerEvent<SVGGElement>, id: string): void;
  enter(id: string): void;
  leave(id: string): void;
}

interface NodeMarkProps {
  id: string;
  title: string;
  links: number;
  index: number;
  className: string;
  label: boolean;
  /** Where the view keeps each mark's element, by index, to write positions into. */
  els: MutableRefObject<Array<SVGGElement | null>>;
  handlers: NodeMarkHandlers;
}

/**
 * One node of the graph: its circle and, when shown, its label. Memoised: a hover or a filter on a large
 * graph re-renders the few marks whose classes change, not thousands.
 */
export const NodeMark = memo(function NodeMark({ id, title, links, index, className, label, els, handlers }: NodeMarkProps) {
  const r = nodeRadius(links);
  return (
    <g
      ref={(el) => void (els.current[index] = el)}
      className={className}
      data-id={id}
      onPointerDown={(e) => handlers.down(e, id)}
      onPointerEnter={() => handlers.enter(id)}
      onPointerLeave={() => handlers.leave(id)}
    >
      <circle r={r} />
      {label ? (
        <text y={r + 15} textAnchor="middle">
          {title}
        </text>
      ) : null}
    </g>
  );
});
