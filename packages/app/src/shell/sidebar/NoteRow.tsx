import { memo, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import type { NoteRecord } from "../../store";
import { ArchiveIcon, FileTextIcon, PinIcon, StarIcon } from "../../ui/icons";
import { openContextMenuFromKey } from "../../ui/keyboardMenu";
import { NoteIcon } from "../../views/icons/NoteIcon";
import { noteSelectionKey } from "./selection";
import { shownTitle } from "../../ui/noteTitle";

export const noteDragType = "application/x-tolvar-note";

/** The sidebar's handlers, one stable object for every row (so an unchanged row skips its render). */
export interface NoteRowActions {
  click(e: MouseEvent, note: NoteRecord, selectable: boolean): void;
  contextMenu(e: MouseEvent, note: NoteRecord): void;
  dragEnd(): void;
}

export interface NoteRowProps {
  note: NoteRecord;
  depth: number;
  /** Tree and archive rows take part in the selection; pinned and favourite rows do not. */
  selectable: boolean;
  archived?: boolean;
  active: boolean;
  selected: boolean;
  showExt: boolean;
  actions: NoteRowActions;
}

export const rowIndent = (depth: number) => ({ paddingLeft: 10 + 14 * depth });

/** Enter or Space on a focused row acts as a click; the Menu key or Shift+F10 as a right-click. */
export function activateOnKey(e: KeyboardEvent<HTMLElement>) {
  if (openContextMenuFromKey(e)) return;
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    e.currentTarget.click();
  }
}

function startDrag(e: DragEvent, noteId: string) {
  e.dataTransfer.setData(noteDragType, noteId);
  e.dataTransfer.effectAllowed = "move";
}

function NoteRowView({ note, depth, selectable, archived = false, active, selected, showExt, actions }: NoteRowProps) {
  const classes = ["tree-item", "note"];
  if (archived) classes.push("archived");
  if (active) classes.push("active");
  if (selected) classes.push("selected");
  return (
    <div
      role="button"
      tabIndex={0}
      className={classes.join(" ")}
      style={rowIndent(depth)}
      title={shownTitle(note.title)}
      data-selkey={selectable ? noteSelectionKey(note.id) : undefined}
      draggable
      onDragStart={(e) => startDrag(e, note.id)}
      onDragEnd={() => actions.dragEnd()}
      onClick={(e) => actions.click(e, note, selectable)}
      onKeyDown={activateOnKey}
      onContextMenu={(e) => actions.contextMenu(e, note)}
    >
      {archived ? (
        <ArchiveIcon className="tree-icon" />
      ) : (
        <NoteIcon icon={note.icon} size={16} className="tree-icon" fallback={<FileTextIcon className="tree-icon" />} />
      )}
      <span className="tree-label tree-label-file">
        <span className="tree-name">{shownTitle(note.title)}</span>
        {showExt ? <span className="tree-ext">.md</span> : null}
      </span>
      {archived ? null : note.pinned ? (
        <PinIcon className="tree-badge" filled />
      ) : note.favorite ? (
        <StarIcon className="tree-badge" filled />
      ) : null}
    </div>
  );
}

// Records are fresh objects after every change: compare what the row shows.
function sameRow(a: NoteRowProps, b: NoteRowProps): boolean {
  return (
    a.note.id === b.note.id &&
    a.note.title === b.note.title &&
    a.note.pinned === b.note.pinned &&
    a.note.favorite === b.note.favorite &&
    a.note.archived === b.note.archived &&
    a.note.icon === b.note.icon &&
    a.depth === b.depth &&
    a.selectable === b.selectable &&
    a.archived === b.archived &&
    a.active === b.active &&
    a.selected === b.selected &&
    a.showExt === b.showExt &&
    a.actions === b.actions
  );
}

export const NoteRow = memo(NoteRowView, sameRow);
