import type { ReactElement } from "react";
import { getNote } from "../store";
import { LinkIcon } from "../shell/icons";
import { boardColor } from "./colors";
import { formatCardDate, isOverdue } from "./dates";
import { axisDays, barGeometry, type GanttItem, type GanttRange } from "./ganttLayout";
import type { GanttDrag } from "./useGanttDrag";


interface RowProps {
  item: GanttItem;
  range: GanttRange;
  today: string;
  trackWidth: number;
  drag: GanttDrag;
  onOpenNote: (noteId: string) => void;
}

function GanttLabel({ item, onOpenNote }: Pick<RowProps, "item" | "onOpenNote">) {
  const { card } = item;
  const note = card.noteId ? getNote(card.noteId) : null;
  return (
    <div className={card.done && !note ? "gantt-label done" : "gantt-label"} title={card.title}>
      {note ? (
        <button type="button" className="gantt-label-link" title={`Ouvrir « ${note.title} »`} onClick={() => onOpenNote(note.id)}>
          <LinkIcon width={13} height={13} /> <span className="gantt-label-text">{card.title}</span>
        </button>
      ) : (
        <span className="gantt-label-text">{card.title}</span>
      )}
    </div>
  );
}

/** One card: its label, and its bar on the track (the drag's preview dates while it is dragged). */
function GanttRow({ item, range, today, trackWidth, drag, onOpenNote }: RowProps) {
  const { card } = item;
  const shown = drag.preview && drag.preview.cardId === card.id ? drag.preview : item;
  const bar = barGeometry(range.first, shown.start, shown.end);
  const barClasses = ["gantt-bar"];
  if (card.done) barClasses.push("done");
  if (isOverdue(card.due, card.done)) barClasses.push("overdue");
  return (
    <div className="gantt-row">
      <GanttLabel item={item} onOpenNote={onOpenNote} />
      <div className="gantt-track" style={{ width: trackWidth }}>
        <div
          className={barClasses.join(" ")}
          style={{ left: bar.left, width: bar.width, background: boardColor(item.colColor) }}
          title={`${formatCardDate(shown.start, today)} → ${formatCardDate(shown.end, today)}`}
          onPointerDown={(e) => drag.onPointerDown(e, item)}
          onPointerMove={drag.onPointerMove}
          onPointerUp={drag.onPointerUp}
          onPointerCancel={drag.onPointerCancel}
        >
          <span className="gantt-bar-handle l" />
          <span className="gantt-bar-label">{card.title}</span>
          <span className="gantt-bar-handle r" />
        </div>
      </div>
    </div>
  );
}

/** Every drawn card in order, with a separator before each board's first card when several are shown. */
export function GanttRows({ drawn, grouped, ...rest }: Omit<RowProps, "item"> & { drawn: GanttItem[]; grouped: boolean }) {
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
    rows.push(<GanttRow key={`${item.boardId}:${item.colId}:${item.card.id}`} item={item} {...rest} />);
  }
  return <>{rows}</>;
}

export function GanttAxis({ range, today, trackWidth }: Pick<RowProps, "range" | "today" | "trackWidth">) {
  return (
    <div className="gantt-row gantt-axis">
      <div className="gantt-label" />
      <div className="gantt-track" style={{ width: trackWidth }}>
        {axisDays(range).map((d) => {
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
  );
}

/** Cards whose dates are too far from today for the chart, listed above it. */
export function GanttFarList({ far, grouped, today }: { far: GanttItem[]; grouped: boolean; today: string }) {
  if (far.length === 0) return null;
  return (
    <div className="gantt-far" role="note">
      <div className="gantt-far-head">Hors de la frise ({far.length}) : dates à plus d'un an en arrière ou de deux ans en avant</div>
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
  );
}
