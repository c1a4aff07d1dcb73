import { useCallback, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent, type ReactNode } from "react";
import type { NoteRecord } from "../../store";
import { usePrefs } from "../../styles/prefs";
import { ContextMenu, type ContextMenuItem } from "../../ui/ContextMenu";
import { keyHint } from "../../ui/platform";
import { ResizeHandle } from "../../ui/ResizeHandle";
import type { SidebarProps } from "./sidebarProps";
import { noteSelectionKey } from "./selection";
import { flattenTree } from "./tree";
import { SearchResults } from "./SidebarLists";
import { FolderRow, type FolderTreeRow } from "./FolderRow";
import { SidebarRecordsStore } from "./sidebarRecords";
import { rowsInBox, type RowsGeometry } from "./rowWindow";
import { VirtualRows, type RowsHandle } from "./VirtualRows";
import { useMarquee } from "./useMarquee";
import { noteDragType, NoteRow } from "./NoteRow";
import { useNoteDrop } from "./useNoteDrop";
import { useRowActions } from "./useRowActions";
import { useSidebarSearch } from "./useSidebarSearch";
import { useSidebarSelection } from "./useSidebarSelection";
import { SidebarHeader } from "./SidebarHeader";
import { SelectionBar, SidebarFooter } from "./SidebarFooter";
import { SidebarSections } from "./SidebarSections";
import { PreviewFailureNotice } from "./PreviewFailureNotice";

export { noteDragType };

export function Sidebar({ activeNoteId, onOpenNote, query, onQueryChange, onOpenPalette }: SidebarProps) {
  const prefs = usePrefs();
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [tagsOpen, setTagsOpen] = useState(true);
  const [archivedOpen, setArchivedOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; items: ContextMenuItem[] } | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);

  // The model follows the records: a title keystroke patches the edited note in, others are not read.
  const [records] = useState(() => new SidebarRecordsStore());
  const { model, preview } = useSyncExternalStore(records.subscribe, records.snapshot);
  // Rows drawn from the last session's preview take no input until the workspace has loaded.
  useLayoutEffect(() => {
    const rows = scrollRef.current;
    rows?.toggleAttribute("inert", preview);
    if (preview) rows?.setAttribute("aria-busy", "true");
    else rows?.removeAttribute("aria-busy");
  }, [preview, model]);
  const treeRows = useMemo(() => flattenTree(model, (id) => expanded[id] === true), [model, expanded]);
  const treeKeys = useMemo(() => treeRows.map((r) => r.key), [treeRows]);
  const archivedKeys = useMemo(() => model.archived.map((n) => noteSelectionKey(n.id)), [model]);
  const { results, searching, tagTree } = useSidebarSearch(query);

  // Every row the user can see in page order, drawn or not: the tree, then the archive when it is open.
  const visibleKeys = useMemo(() => (archivedOpen ? [...treeKeys, ...archivedKeys] : treeKeys), [archivedOpen, treeKeys, archivedKeys]);
  const { selection, setSelection, clearSelection, onSelectableClick } = useSidebarSelection(visibleKeys);

  // The long lists draw only the rows near the view; the marquee finds the others from their geometry.
  const lists = useRef(new Set<RowsHandle>()).current;
  const rowsUnder = useCallback(
    (box: Parameters<typeof rowsInBox>[1]) =>
      [...lists].flatMap((list) => {
        const rows: RowsGeometry | null = list.geometry();
        return rows ? rowsInBox(rows, box) : [];
      }),
    [lists],
  );
  const marquee = useMarquee(scrollRef, selection, setSelection, clearSelection, rowsUnder);

  const expand = useCallback((folderId: string) => setExpanded((m) => ({ ...m, [folderId]: true })), []);
  const openMenu = (e: MouseEvent, items: ContextMenuItem[]) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, items });
  };
  const { dropTarget, dragOver, dragLeave, drop, endDrag } = useNoteDrop(selection, clearSelection, expand);
  const toggleFolder = (folderId: string, open: boolean) => setExpanded((x) => ({ ...x, [folderId]: !open }));
  const { noteActions, folderActions, rootDrop } = useRowActions({
    onSelectableClick, openMenu, onOpenNote, clearSelection, dragOver, dragLeave, drop, endDrag, toggleFolder, expand,
  });

  const showExt = prefs.showMdExtension;
  const noteRow = useCallback(
    (note: NoteRecord, depth: number, selectable: boolean, archived = false): ReactNode => (
      <NoteRow
        key={note.id}
        note={note}
        depth={depth}
        selectable={selectable}
        archived={archived}
        active={note.id === activeNoteId}
        selected={selectable && selection.has(noteSelectionKey(note.id))}
        showExt={showExt}
        actions={noteActions}
      />
    ),
    [activeNoteId, selection, showExt, noteActions],
  );

  const folderRow = useCallback(
    (row: FolderTreeRow): ReactNode => (
      <FolderRow
        key={row.key}
        row={row}
        selected={selection.has(row.key)}
        dropTarget={dropTarget?.folderId === row.folder.id}
        actions={folderActions}
      />
    ),
    [selection, dropTarget, folderActions],
  );

  // The tree is the costly part: a text edit (tags, search) or a query leaves it as it was.
  const notesSection = useMemo(
    () => {
      const renderRow = (i: number) => {
        const row = treeRows[i];
        return row.kind === "folder" ? folderRow(row) : noteRow(row.note, row.depth, true);
      };
      return (
        <section
          className={dropTarget && dropTarget.folderId === null ? "sidebar-section drag-over-root" : "sidebar-section"}
          {...rootDrop}
        >
          <div className="section-title">Notes</div>
          <VirtualRows keys={treeKeys} renderRow={renderRow} scrollRef={scrollRef} lists={lists} />
          {model.liveCount === 0 ? (
            <div className="empty-hint">
              Aucune note. Créez-en une avec <kbd>{keyHint("⌘N")}</kbd>.
            </div>
          ) : null}
        </section>
      );
    },
    [model, treeRows, treeKeys, dropTarget, noteRow, folderRow, rootDrop, lists],
  );

  return (
    <aside className="sidebar">
      <ResizeHandle kind="sidebar" />
      <SidebarHeader query={query} onQueryChange={onQueryChange} onOpenNote={onOpenNote} />
      <div className="sidebar-scroll" ref={scrollRef} onPointerDown={marquee.onPointerDown}>
        {results ? (
          <SearchResults rows={results} searching={searching} activeNoteId={activeNoteId} showExt={prefs.showMdExtension} onOpenNote={onOpenNote} />
        ) : (
          <SidebarSections
            model={model}
            notesSection={notesSection}
            noteRow={noteRow}
            tagTree={tagTree}
            tagsOpen={tagsOpen}
            onToggleTags={() => setTagsOpen((o) => !o)}
            archivedOpen={archivedOpen}
            onToggleArchived={() => setArchivedOpen((o) => !o)}
            archivedKeys={archivedKeys}
            onSearch={onQueryChange}
            scrollRef={scrollRef}
            lists={lists}
          />
        )}
        {marquee.rect ? (
          <div
            className="sel-marquee"
            style={{ left: marquee.rect.left, top: marquee.rect.top, width: marquee.rect.width, height: marquee.rect.height }}
          />
        ) : null}
      </div>
      {selection.size > 0 ? <SelectionBar selection={selection} onClear={clearSelection} /> : null}
      <PreviewFailureNotice />
      <SidebarFooter prefs={prefs} onOpenPalette={onOpenPalette} />
      {menu ? <ContextMenu key={`${menu.x},${menu.y}`} items={menu.items} x={menu.x} y={menu.y} onClose={() => setMenu(null)} /> : null}
    </aside>
  );
}
