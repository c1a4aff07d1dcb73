import { memo, type DragEvent, type MouseEvent } from "react";
import type { FolderRecord } from "../../store";
import { DisclosureChevron, FolderIcon } from "../../ui/icons";
import { activateOnKey, rowIndent } from "./NoteRow";
import type { TreeRow } from "./tree";

export type FolderTreeRow = Extract<TreeRow, { kind: "folder" }>;

/**
 * The sidebar's handlers for folder rows, one stable object for every row (as for note rows): each reads
 * the sidebar's state when it is called, never the state of the render that drew the row.
 */
export interface FolderRowActions {
  click(e: MouseEvent, row: FolderTreeRow): void;
  contextMenu(e: MouseEvent, folder: FolderRecord): void;
  dragOver(e: DragEvent, folderId: string): void;
  dragLeave(e: DragEvent, folderId: string): void;
  drop(e: DragEvent, folderId: string): void;
}

export interface FolderRowProps {
  row: FolderTreeRow;
  selected: boolean;
  /** A note is dragged over this row. */
  dropTarget: boolean;
  actions: FolderRowActions;
}

function FolderRowView({ row, selected, dropTarget, actions }: FolderRowProps) {
  const { folder, depth, open, count, key } = row;
  const classes = ["tree-item", "folder"];
  if (dropTarget) classes.push("drag-over");
  if (selected) classes.push("selected");
  return (
    <div
      role="button"
      tabIndex={0}
      aria-expanded={open}
      className={classes.join(" ")}
      style={rowIndent(depth)}
      title={folder.name}
      data-selkey={key}
      onClick={(e) => actions.click(e, row)}
      onKeyDown={activateOnKey}
      onContextMenu={(e) => actions.contextMenu(e, folder)}
      onDragOver={(e) => actions.dragOver(e, folder.id)}
      onDragLeave={(e) => actions.dragLeave(e, folder.id)}
      onDrop={(e) => actions.drop(e, folder.id)}
    >
      <DisclosureChevron className="tree-chevron" open={open} width={12} />
      <FolderIcon className="tree-icon" />
      <span className="tree-label">
        <span className="tree-name">{folder.name}</span>
      </span>
      <span className="tree-count">{count > 0 ? count : ""}</span>
    </div>
  );
}

// Tree rows are rebuilt after every change: compare what the row shows.
function sameRow(a: FolderRowProps, b: FolderRowProps): boolean {
  return (
    a.row.key === b.row.key &&
    a.row.folder.name === b.row.folder.name &&
    a.row.depth === b.row.depth &&
    a.row.open === b.row.open &&
    a.row.count === b.row.count &&
    a.selected === b.selected &&
    a.dropTarget === b.dropTarget &&
    a.actions === b.actions
  );
}

export const FolderRow = memo(FolderRowView, sameRow);
