import { useLayoutEffect, useRef, useState } from "react";
import { useWorkspaceVersion } from "../store";
import type { FullPageViewProps } from "../shell/frameSlots";
import { ChartGanttIcon } from "../shell/icons";
import { ExportPdfButton, exportPdf } from "../pdf";
import { todayIso } from "./dates";
import {
  dateRange, datePosition, effectiveFilter, ganttDayWidth, ganttItems, ganttLabelWidth, splitFarItems, todayLineLeft,
  type GanttFilter, type GanttItem,
} from "./ganttLayout";
import { ganttPrintHtml } from "./ganttPrint";
import { GanttAxis, GanttFarList, GanttRows } from "./GanttRows";
import { useBoardsVersion } from "./hooks";
import { listBoards } from "./model";
import type { BoardSummary } from "./records";
import { useGanttDrag } from "./useGanttDrag";
import "./gantt.css";

interface HeaderProps {
  boards: BoardSummary[];
  chosen: string;
  items: GanttItem[];
  onFilter: (filter: GanttFilter) => void;
}

function GanttHeader({ boards, chosen, items, onFilter }: HeaderProps) {
  return (
    <header className="gantt-header">
      <div className="gantt-title">
        <ChartGanttIcon /> Gantt
      </div>
      <div className="gantt-actions">
        {boards.length > 1 ? (
          <select className="gantt-filter" aria-label="Tableau" value={chosen} onChange={(e) => onFilter(e.target.value)}>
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
}

function GanttEmpty() {
  return (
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
  );
}

/**
 * The chart opens on today, a few days of the past in view; once per range start, so a later render (a
 * drag, a sync) leaves the user's own scrolling alone.
 */
function useScrollToToday(rangeFirst: string | null) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const scrolledTo = useRef<string | null>(null);
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || rangeFirst === null || scrolledTo.current === rangeFirst) return;
    scrolledTo.current = rangeFirst;
    el.scrollLeft = Math.max(0, datePosition(rangeFirst, todayIso()) - 3 * ganttDayWidth);
  });
  return scrollRef;
}

export function GanttView({ onOpenNote }: Pick<FullPageViewProps, "onOpenNote">) {
  useBoardsVersion();
  useWorkspaceVersion(); // linked notes' titles, and whether they still exist
  const [filter, setFilter] = useState<GanttFilter>("all");
  const drag = useGanttDrag();

  const boards = listBoards();
  const chosen = effectiveFilter(filter, boards);
  const items = ganttItems(chosen, boards);
  const grouped = chosen === "all" && boards.length > 1;
  const today = todayIso();
  const { drawn, far } = splitFarItems(items, today);
  // The range comes from the stored dates only, so it holds still under a bar being dragged.
  const range = items.length > 0 ? dateRange(drawn, today) : null;
  const scrollRef = useScrollToToday(range?.first ?? null);

  const header = <GanttHeader boards={boards} chosen={chosen} items={items} onFilter={setFilter} />;
  if (!range) {
    return (
      <div className="gantt-view">
        {header}
        <GanttEmpty />
      </div>
    );
  }
  const trackWidth = range.days * ganttDayWidth;
  return (
    <div className="gantt-view">
      {header}
      <GanttFarList far={far} grouped={grouped} today={today} />
      <div className="gantt-scroll" ref={scrollRef}>
        <div className="gantt-grid" style={{ width: ganttLabelWidth + trackWidth }}>
          <GanttAxis range={range} today={today} trackWidth={trackWidth} />
          <div className="gantt-today-line" style={{ left: todayLineLeft(range.first, today) }} />
          <GanttRows drawn={drawn} grouped={grouped} range={range} today={today} trackWidth={trackWidth} drag={drag} onOpenNote={onOpenNote} />
        </div>
      </div>
    </div>
  );
}
