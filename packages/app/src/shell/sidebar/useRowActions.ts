import { useMemo, useRef, type DragEvent, type MouseEvent } from "react";
import type { ContextMenuItem } from "../../ui/ContextMenu";
import type { FolderRowActions } from "./FolderRow";
import { folderContextMenu, noteContextMenu } from "./menus";
import type { NoteRowActions } from "./NoteRow";
import { noteSelectionKey } from "./selection";

/** What the rows' handlers call: the sidebar's functions of its latest render. */
export interface RowHandlers {
  onSelectableClick(e: MouseEvent, key: string, activate: () => void): void;
  openMenu(e: MouseEvent, items: ContextMenuItem[]): void;
  onOpenNote(id: string): void;
  clearSelection(): void;
  dragOver(e: DragEvent, folderId: string | null): void;
  dragLeave(e: DragEvent, folderId: string | null): void;
  drop(e: DragEvent, folderId: string | null): void;
  endDrag(): void;
  toggleFolder(folderId: string, open: boolean): void;
  expand(folderId: string): void;
}

/**
 * One stable handler object for every note row, one for every folder row and one for the root's drops; they
 * read the latest handlers when called, never those of the render that drew the row (a section closed since),
 * so that an unchanged row skips its render.
 */
export function useRowActions(latest: RowHandlers) {
  const handlers = useRef(latest);
  handlers.current = latest;
  const noteActions = useMemo<NoteRowActions>(
    () => ({
      click: (e, note, selectable) => {
        const h = handlers.current;
        if (selectable) h.onSelectableClick(e, noteSelectionKey(note.id), () => h.onOpenNote(note.id));
        else {
          h.clearSelection();
          h.onOpenNote(note.id);
        }
      },
      contextMenu: (e, note) => handlers.current.openMenu(e, noteContextMenu(note)),
      dragEnd: () => handlers.current.endDrag(),
    }),
    [],
  );
  const folderActions = useMemo<FolderRowActions>(
    () => ({
      click: (e, row) => {
        const h = handlers.current;
        h.onSelectableClick(e, row.key, () => h.toggleFolder(row.folder.id, row.open));
      },
      contextMenu: (e, folder) => {
        const h = handlers.current;
        h.openMenu(e, folderContextMenu(folder, { openNote: h.onOpenNote, expand: h.expand }));
      },
      dragOver: (e, folderId) => handlers.current.dragOver(e, folderId),
      dragLeave: (e, folderId) => handlers.current.dragLeave(e, folderId),
      drop: (e, folderId) => handlers.current.drop(e, folderId),
    }),
    [],
  );
  // The "Notes" section itself takes drops for the root.
  const rootDrop = useMemo(
    () => ({
      onDragOver: (e: DragEvent) => handlers.current.dragOver(e, null),
      onDragLeave: (e: DragEvent) => handlers.current.dragLeave(e, null),
      onDrop: (e: DragEvent) => handlers.current.drop(e, null),
    }),
    [],
  );
  return { noteActions, folderActions, rootDrop };
}
