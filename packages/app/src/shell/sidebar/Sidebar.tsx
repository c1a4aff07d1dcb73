import {
  useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type MouseEvent, type ReactNode,
} from "react";
import {
  createFolder, createNote, useContentsVersion, useWorkspaceVersion,
  type NoteRecord,
} from "../../store";
import { searchIndexBuilding, searchIndexVersion, searchNotesIfReady, subscribeSearchIndex, tagTreeIfReady, type SearchResult } from "../../markdown/search";
import type { TagTreeNode } from "../../markdown";
import { effectiveTheme, updatePrefs, usePrefs } from "../../styles/prefs";
import { Logo } from "../../ui/brand";
import { ContextMenu, type ContextMenuItem } from "../../ui/ContextMenu";
import { promptDialog } from "../../ui/dialogs";
import type { SidebarProps } from "./sidebarProps";
import {
  CommandIcon, DisclosureChevron, FolderPlusIcon, MoonIcon, PlusIcon, SearchIcon, SunIcon, Trash2Icon, XIcon,
} from "../../ui/icons";
import { confirmDeleteSelection } from "../noteCommands";
import { keyHint } from "../../ui/platform";
import { ResizeHandle } from "../../ui/ResizeHandle";
import { folderContextMenu, noteContextMenu } from "./menus";
import { clickSelection, noteSelectionKey, selectionBarText, visibleSelection } from "./selection";
import { flattenTree } from "./tree";
import { SearchResults, TagRows } from "./SidebarLists";
import { FolderRow, type FolderRowActions, type FolderTreeRow } from "./FolderRow";
import { SidebarRecords } from "./sidebarRecords";
import { rowsInBox, type RowsGeometry } from "./rowWindow";
import { VirtualRows, type RowsHandle } from "./VirtualRows";
import { useMarquee } from "./useMarquee";
import { isSyncHalted, useSyncStatus } from "../../sync/session";
import { syncAwaitsPassword } from "../../sync/settings";
import { syncLabel } from "./syncLabel";
import { noteDragType, NoteRow, type NoteRowActions } from "./NoteRow";
import { useNoteDrop } from "./useNoteDrop";

export { noteDragType };

const emptyTagTree: TagTreeNode = { name: "", full: "", count: 0, children: new Map() };

function isEditable(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || (el as HTMLElement).isContentEditable;
}

export function Sidebar({ activeNoteId, onOpenNote, query, onQueryChange, onOpenPalette }: SidebarProps) {
  const workspaceVersion = useWorkspaceVersion();
  const contentsVersion = useContentsVersion(300);
  const prefs = usePrefs();
  const syncStatus = useSyncStatus();
  const syncText = syncLabel(syncStatus, isSyncHalted(), syncAwaitsPassword());
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [tagsOpen, setTagsOpen] = useState(true);
  const [archivedOpen, setArchivedOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; items: ContextMenuItem[] } | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const anchor = useRef<string | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);

  const clearSelection = useCallback(() => {
    setSelection(new Set());
    anchor.current = null;
  }, []);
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

  // The model follows the records: a title keystroke patches the edited note in, others are not read.
  const [records] = useState(() => new SidebarRecords());
  useEffect(() => records.attach(), [records]);
  // The records and the index are stores of their own; the versions say when they changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the version is the store's change signal, read through the call
  const model = useMemo(() => records.current(), [records, workspaceVersion]);
  const treeRows = useMemo(() => flattenTree(model, (id) => expanded[id] === true), [model, expanded]);
  const treeKeys = useMemo(() => treeRows.map((r) => r.key), [treeRows]);
  const archivedKeys = useMemo(() => model.archived.map((n) => noteSelectionKey(n.id)), [model]);
  const trimmed = query.trim();
  // The index follows every record and text change itself; asking again after any change keeps
  // the rows current (an edited, renamed or deleted note never lingers in the results). While
  // a large workspace is still being indexed the index has no answer yet: the last rows and
  // tree stay up until it has caught up and calls back.
  const indexVersion = useSyncExternalStore(subscribeSearchIndex, searchIndexVersion);
  const answer = useMemo(
    () => (trimmed ? searchNotesIfReady(query) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the versions are the index's change signals, read through the call
    [query, trimmed, workspaceVersion, contentsVersion, indexVersion],
  );
  const lastAnswer = useRef<SearchResult<NoteRecord>[] | null>(null);
  if (answer) lastAnswer.current = answer;
  // A question in flight keeps the last rows; only the first build, or a first question, shows the wait.
  const searching = trimmed !== "" && answer === null && (lastAnswer.current === null || searchIndexBuilding());
  const results = trimmed ? (answer ?? lastAnswer.current ?? []) : null;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the versions are the index's change signals, read through the call
  const freshTree = useMemo(() => tagTreeIfReady(), [workspaceVersion, contentsVersion, indexVersion]);
  const lastTree = useRef<TagTreeNode>(emptyTagTree);
  if (freshTree) lastTree.current = freshTree;
  const tagTree = freshTree ?? lastTree.current;

  const expand = useCallback((folderId: string) => setExpanded((m) => ({ ...m, [folderId]: true })), []);

  const deleteSelected = useCallback(async () => {
    if (await confirmDeleteSelection(selection)) clearSelection();
  }, [selection, clearSelection]);

  // Escape, Delete and Backspace act on a selection; never while the user types or a dialog is up.
  useEffect(() => {
    if (selection.size === 0) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        clearSelection();
      } else if (e.key === "Delete" || e.key === "Backspace") {
        if (isEditable(document.activeElement)) return;
        if (e.target instanceof Element && e.target.closest(".modal-backdrop")) return;
        e.preventDefault();
        void deleteSelected();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [selection, clearSelection, deleteSelected]);

  // Every row the user can see in page order, drawn or not: the tree, then the archive when it is open.
  const visibleKeys = useMemo(() => (archivedOpen ? [...treeKeys, ...archivedKeys] : treeKeys), [archivedOpen, treeKeys, archivedKeys]);
  const rowKeys = () => visibleKeys;
  // A row that goes out of sight (its section closed, its folder collapsed, moved elsewhere) leaves the
  // selection: the bar and "Supprimer" act only on what the user can see.
  useEffect(() => {
    setSelection((current) => visibleSelection(current, visibleKeys));
  }, [visibleKeys]);

  const onSelectableClick = (e: MouseEvent, key: string, activate: () => void) => {
    const mods = { shift: e.shiftKey, mod: e.metaKey || e.ctrlKey };
    if (mods.shift || mods.mod) e.preventDefault();
    const out = clickSelection({ selection, anchor: anchor.current }, key, rowKeys(), mods);
    setSelection(out.selection);
    anchor.current = out.anchor;
    if (out.activate) activate();
  };

  const openMenu = (e: MouseEvent, items: ContextMenuItem[]) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, items });
  };

  const { dropTarget, dragOver, dragLeave, drop, endDrag } = useNoteDrop(selection, clearSelection, expand);

  // One stable handler object for every note row and one for every folder row; they read the latest
  // state when called, never the state of the render that drew the row (a section closed since).
  const toggleFolder = (folderId: string, open: boolean) => setExpanded((x) => ({ ...x, [folderId]: !open }));
  const latest = { onSelectableClick, openMenu, onOpenNote, clearSelection, dragOver, dragLeave, drop, endDrag, toggleFolder, expand };
  const rowHandlers = useRef(latest);
  rowHandlers.current = latest;
  const rowActions = useMemo<NoteRowActions>(
    () => ({
      click: (e, note, selectable) => {
        const h = rowHandlers.current;
        if (selectable) h.onSelectableClick(e, noteSelectionKey(note.id), () => h.onOpenNote(note.id));
        else {
          h.clearSelection();
          h.onOpenNote(note.id);
        }
      },
      contextMenu: (e, note) => rowHandlers.current.openMenu(e, noteContextMenu(note)),
      dragEnd: () => rowHandlers.current.endDrag(),
    }),
    [],
  );
  const folderActions = useMemo<FolderRowActions>(
    () => ({
      click: (e, row) => {
        const h = rowHandlers.current;
        h.onSelectableClick(e, row.key, () => h.toggleFolder(row.folder.id, row.open));
      },
      contextMenu: (e, folder) => {
        const h = rowHandlers.current;
        h.openMenu(e, folderContextMenu(folder, { openNote: h.onOpenNote, expand: h.expand }));
      },
      dragOver: (e, folderId) => rowHandlers.current.dragOver(e, folderId),
      dragLeave: (e, folderId) => rowHandlers.current.dragLeave(e, folderId),
      drop: (e, folderId) => rowHandlers.current.drop(e, folderId),
    }),
    [],
  );

  // The "Notes" section itself takes drops for the root.
  const rootDrop = useMemo(
    () => ({
      onDragOver: (e: DragEvent) => rowHandlers.current.dragOver(e, null),
      onDragLeave: (e: DragEvent) => rowHandlers.current.dragLeave(e, null),
      onDrop: (e: DragEvent) => rowHandlers.current.drop(e, null),
    }),
    [],
  );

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
        actions={rowActions}
      />
    ),
    [activeNoteId, selection, showExt, rowActions],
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

  const sections = () => {
    return (
      <>
        {model.pinned.length > 0 ? (
          <section className="sidebar-section">
            <div className="section-title">Épinglées</div>
            {model.pinned.map((n) => noteRow(n, 0, false))}
          </section>
        ) : null}
        {model.favorites.length > 0 ? (
          <section className="sidebar-section">
            <div className="section-title">Favoris</div>
            {model.favorites.map((n) => noteRow(n, 0, false))}
          </section>
        ) : null}
        {notesSection}
        {tagTree.children.size > 0 ? (
          <section className="sidebar-section">
            <button type="button" className="section-title collapsible" onClick={() => setTagsOpen((o) => !o)}>
              <DisclosureChevron open={tagsOpen} width={12} /> Tags
            </button>
            {tagsOpen ? <TagRows node={tagTree} depth={0} onSearch={onQueryChange} /> : null}
          </section>
        ) : null}
        {model.archived.length > 0 ? (
          <section className="sidebar-section">
            <button type="button" className="section-title collapsible" onClick={() => setArchivedOpen((o) => !o)}>
              <DisclosureChevron open={archivedOpen} width={12} /> Archivées ({model.archived.length})
            </button>
            {archivedOpen ? (
              <VirtualRows
                keys={archivedKeys}
                renderRow={(i) => noteRow(model.archived[i], 0, true, true)}
                scrollRef={scrollRef}
                lists={lists}
              />
            ) : null}
          </section>
        ) : null}
      </>
    );
  };

  const dark = effectiveTheme(prefs) === "dark";

  return (
    <aside className="sidebar">
      <ResizeHandle kind="sidebar" />
      <div className="sidebar-header">
        <div className="brand">
          <Logo size="sm" app="notes" stacked />
          <span className={`sync-dot ${syncStatus === "off" && syncAwaitsPassword() ? "connecting" : syncStatus}`} title={syncText} aria-label={syncText} />
        </div>
        <div className="sidebar-header-actions">
          <button
            type="button"
            className="icon-btn"
            title={`Nouvelle note (${keyHint("⌘N")})`}
            aria-label="Nouvelle note"
            onClick={() => onOpenNote(createNote())}
          >
            <PlusIcon />
          </button>
          <button
            type="button"
            className="icon-btn"
            title="Nouveau dossier"
            aria-label="Nouveau dossier"
            onClick={async () => {
              const name = (await promptDialog({ title: "Nouveau dossier", placeholder: "Nom du dossier" }))?.trim();
              if (name) createFolder(name, null);
            }}
          >
            <FolderPlusIcon />
          </button>
        </div>
      </div>
      <div className="search-box">
        <span className="search-icon">
          <SearchIcon width={14} />
        </span>
        <input
          type="search"
          placeholder="Rechercher…  (#tag pour filtrer)"
          aria-label="Recherche plein texte"
          value={query}
          onChange={(e) => onQueryChange(e.target.value)}
        />
        {query !== "" ? (
          <button type="button" className="icon-btn clear-btn" aria-label="Effacer la recherche" onClick={() => onQueryChange("")}>
            <XIcon width={14} />
          </button>
        ) : null}
      </div>
      <div className="sidebar-scroll" ref={scrollRef} onPointerDown={marquee.onPointerDown}>
        {results ? (
          <SearchResults rows={results} searching={searching} activeNoteId={activeNoteId} showExt={prefs.showMdExtension} onOpenNote={onOpenNote} />
        ) : (
          sections()
        )}
        {marquee.rect ? (
          <div
            className="sel-marquee"
            style={{ left: marquee.rect.left, top: marquee.rect.top, width: marquee.rect.width, height: marquee.rect.height }}
          />
        ) : null}
      </div>
      {selection.size > 0 ? (
        <div className="selection-bar">
          <span className="sel-count">{selectionBarText(selection)}</span>
          <span className="spacer" />
          <button type="button" className="sel-btn" title="Désélectionner (Échap)" onClick={clearSelection}>
            Désélectionner
          </button>
          <button type="button" className="sel-btn danger" title="Supprimer la sélection (Suppr)" onClick={() => void deleteSelected()}>
            <Trash2Icon /> Supprimer
          </button>
        </div>
      ) : null}
      <div className="sidebar-footer">
        <button
          type="button"
          className="icon-btn"
          title={dark ? "Thème clair" : "Thème sombre"}
          aria-label="Basculer le thème"
          onClick={() => updatePrefs({ theme: dark ? "light" : "dark" })}
        >
          {dark ? <SunIcon /> : <MoonIcon />}
        </button>
        <button type="button" className="icon-btn" title={`Palette de commandes (${keyHint("⌘K")})`} aria-label="Palette de commandes" onClick={onOpenPalette}>
          <CommandIcon />
        </button>
      </div>
      {menu ? <ContextMenu key={`${menu.x},${menu.y}`} items={menu.items} x={menu.x} y={menu.y} onClose={() => setMenu(null)} /> : null}
    </aside>
  );
}
