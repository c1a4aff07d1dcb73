import { useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactElement } from "react";
import { getNote, useWorkspaceVersion } from "../store";
import { ChartGanttIcon, LinkIcon } from "../ui/icons";
import { ExportPdfButton, exportPdf } from "../pdf";
import { boardColor } from "./colors";
import { formatCardDate, isOverdue, todayIso } from "./dates";
import {
  axisDays, barGeometry, datePosition, dateRange, dragDays, draggedDates, dragMode, effectiveFilter, ganttDayWidth,
  ganttItems, ganttLabelWidth, splitFarItems, todayLineLeft, type GanttDragMode, type GanttFilter, type GanttItem,
} from "./ganttLayout";
import { ganttPrintHtml } from "./ganttPrint";
import { useBoardsVersion } from "./hooks";
import { listBoards, updateCard } from "./model";
import "./gantt.css";

interface DragPreview {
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

export function GanttView({ onOpenNote }: { onOpenNote: (id: string) => void }) {
  useBoardsVersion();
  useWorkspaceVersion(); // linked notes' titles, and whether they still exist
  const [filter, setFilter] = useState<GanttFilter>("all");
  const [preview, setPreviewState] = useState<DragPreview | null>(null);
  // Refs as well as state: a release may arrive before React has rendered the last move.
  const previewRef = useRef<DragPreview | null>(null);
  const drag = useRef<DragRecord | null>(null);
  const setPreview = (next: DragPreview | null) => {
    previewRef.current = next;
    setPreviewState(next);
  };
  const scrollRef = useRef<HTMLDivElement>(null);
  const scrolledTo = useRef<string | null>(null);
  // The chart opens on today, a few days of the past in view; once per range start, so a later render
  // (a drag, a sync) leaves the user's own scrolling alone.
  const rangeStart = useRef<string | null>(null);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const first = rangeStart.current;
    if (!el || first === null || scrolledTo.current === first) return;
    scrolledTo.current = first;
    el.scrollLeft = Math.max(0, datePosition(first, todayIso()) - 3 * ganttDayWidth);
  });

  const boards = listBoards();
  const chosen = effectiveFilter(filter, boards);
  const items = ganttItems(chosen, boards);
  const grouped = chosen === "all" && boards.length > 1;

  const header = (
    <header className="gantt-header">
      <div className="gantt-title">
        <ChartGanttIcon /> Gantt
      </div>
      <div className="gantt-actions">
        {boards.length > 1 ? (
          <select className="gantt-filter" aria-label="Tableau" value={chosen} onChange={(e) => setFilter(e.target.value)}>
            <option value="all">Tous les tableaux</option>
            {boards.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        ) : null}
        {items.length > 0 ? (
          <ExportPdfButton onExport={() => void exportPdf("Gantt", ganttPrintHtml(items, todayIso()), "markdown-body", true)} />
        ) : null}
      </div>
    </header>
  );

  if (items.length === 0) {
    return (
      <div className="gantt-view">
        {header}
        <div className="empty-state">
          <div className="empty-card">
            <ChartGanttIcon width={44} height={44} />
            <h2>Diagramme de Gantt</h2>
            <p>
              Donnez une <strong>date de début</strong> et/ou une <strong>échéance</strong> à vos cartes Kanban : elles
              apparaîtront ici sur une frise. Glissez les barres pour ajuster les dates.
            </p>
          </div>
        </div>
      </div>
    );
  }

  const today = todayIso();
  const { drawn, far } = splitFarItems(items, today);
  // The range comes from the stored dates only, so it holds still under a bar being dragged.
  const range = dateRange(drawn, today);
  const days = axisDays(range);
  const trackWidth = range.days * ganttDayWidth;
  rangeStart.current = range.first;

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

  const rows: ReactElement[] = [];
  let previousBoard: string | null = null;
  for (const item of drawn) {
    if (grouped && item.boardId !== previousBoard) {
      rows.push(
        <div key={`sep:${item.boardId}`} className="gantt-board-sep">
          {item.boardName}
        </div>,
      );
    }
    previousBoard = item.boardId;
    const { card } = item;
    const shown = preview && preview.cardId === card.id ? preview : item;
    const bar = barGeometry(range.first, shown.start, shown.end);
    const note = card.noteId ? getNote(card.noteId) : null;
    const barClasses = ["gantt-bar"];
    if (card.done) barClasses.push("done");
    if (isOverdue(card.due, card.done)) barClasses.push("overdue");
    rows.push(
      <div key={`${item.boardId}:${item.colId}:${card.id}`} className="gantt-row">
        <div className={card.done && !note ? "gantt-label done" : "gantt-label"} title={card.title}>
          {note ? (
            <button
              type="button"
              className="gantt-label-link"
              title={`Ouvrir « ${note.title} »`}
              onClick={() => onOpenNote(note.id)}
            >
              <LinkIcon width={13} height={13} /> <span className="gantt-label-text">{card.title}</span>
            </button>
          ) : (
            <span className="gantt-label-text">{card.title}</span>
          )}
        </div>
        <div className="gantt-track" style={{ width: trackWidth }}>
          <div
            className={barClasses.join(" ")}
            style={{ left: bar.left, width: bar.width, background: boardColor(item.colColor) }}
            title={`${formatCardDate(shown.start, today)} → ${formatCardDate(shown.end, today)}`}
            onPointerDown={(e) => onPointerDown(e, item)}
            onPointerMove={onPointerMove}
            onPointerUp={onPointerUp}
            onPointerCancel={onPointerCancel}
          >
            <span className="gantt-bar-handle l" />
            <span className="gantt-bar-label">{card.title}</span>
            <span className="gantt-bar-handle r" />
          </div>
        </div>
      </div>,
    );
  }

  const farList =
    far.length > 0 ? (
      <div className="gantt-far" role="note">
        <div className="gantt-far-head">
          Hors de la frise ({far.length}) : dates à plus d'un an en arrière ou de deux ans en avant
        </div>
        <ul className="gantt-far-list">
          {far.map((item) => (
            <li key={`${item.boardId}:${item.colId}:${item.card.id}`} className="gantt-far-item">
              <span className="gantt-far-title">{item.card.title}</span>
              {grouped ? <span className="gantt-far-board">{item.boardName}</span> : null}
              <span className="gantt-far-dates">
                {item.start === item.end
                  ? formatCardDate(item.start, today)
                  : `${formatCardDate(item.start, today)} → ${formatCardDate(item.end, today)}`}
              </span>
            </li>
          ))}
        </ul>
      </div>
    ) : null;

  return (
    <div className="gantt-view">
      {header}
      {farList}
      <div className="gantt-scroll" ref={scrollRef}>
        <div className="gantt-grid" style={{ width: ganttLabelWidth + trackWidth }}>
          <div className="gantt-row gantt-axis">
            <div className="gantt-label" />
            <div className="gantt-track" style={{ width: trackWidth }}>
              {days.map((d) => {
                const classes = ["gantt-day"];
                if (d.weekend) classes.push("weekend");
                if (d.date === today) classes.push("today");
                return (
                  <div key={d.date} className={classes.join(" ")} data-date={d.date}>
                    {d.month !== null ? <span className="gantt-month">{d.month}</span> : null}
                    <span className="gantt-daynum">{d.dayNumber}</span>
                  </div>
                );
              })}
            </div>
          </div>
          <div className="gantt-today-line" style={{ left: todayLineLeft(range.first, today) }} />
          {rows}
        </div>
      </div>
    </div>
  );
}
