import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { dragDays, draggedDates, dragMode, type GanttDragMode, type GanttItem } from "./ganttLayout";
import { updateCard } from "./model";

export interface DragPreview {
  cardId: string;
  start: string;
  end: string;
}
interface DragRecord {
  boardId: string;
  colId: string;
  cardId: string;
  mode: GanttDragMode;
  start: string;
  end: string;
  x: number;
}

export interface GanttDrag {
  /** the dragged bar's dates while a drag is under way */
  preview: DragPreview | null;
  onPointerDown: (e: ReactPointerEvent<HTMLDivElement>, item: GanttItem) => void;
  onPointerMove: (e: ReactPointerEvent<HTMLDivElement>) => void;
  onPointerUp: () => void;
  onPointerCancel: () => void;
}

/** Dragging a bar's body or ends: a preview while the pointer moves, one card write when it is released. */
export function useGanttDrag(): GanttDrag {
  const [preview, setPreviewState] = useState<DragPreview | null>(null);
  // Refs as well as state: a release may arrive before React has rendered the last move.
  const previewRef = useRef<DragPreview | null>(null);
  const drag = useRef<DragRecord | null>(null);
  const setPreview = (next: DragPreview | null) => {
    previewRef.current = next;
    setPreviewState(next);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>, item: GanttItem) => {
    if (e.button !== 0) return;
    const bar = e.currentTarget;
    const rect = bar.getBoundingClientRect();
    drag.current = {
      boardId: item.boardId,
      colId: item.colId,
      cardId: item.card.id,
      mode: dragMode(e.clientX - rect.left, rect.width),
      start: item.start,
      end: item.end,
      x: e.clientX,
    };
    setPreview({ cardId: item.card.id, start: item.start, end: item.end });
    bar.setPointerCapture?.(e.pointerId);
    e.preventDefault();
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const next = draggedDates(d.mode, d.start, d.end, dragDays(e.clientX - d.x));
    const current = previewRef.current;
    if (current && current.start === next.start && current.end === next.end) return;
    setPreview({ cardId: d.cardId, ...next });
  };
  const onPointerUp = () => {
    const d = drag.current;
    const p = previewRef.current;
    drag.current = null;
    setPreview(null);
    // One write with both dates; a card that has left its column meanwhile is not found and keeps its dates.
    if (d && p) updateCard(d.boardId, d.colId, d.cardId, { start: p.start, due: p.end });
  };
  const onPointerCancel = () => {
    // The system took the pointer away (a gesture, a lost window): nothing was released, nothing is written.
    drag.current = null;
    setPreview(null);
  };
  return { preview, onPointerDown, onPointerMove, onPointerUp, onPointerCancel };
}
