import { useRef, useState, type KeyboardEvent } from "react";
import type { EditorView } from "@codemirror/view";
import { lazyPart } from "../ui/lazyPart";
import { folderBreadcrumb, getNote, listFolders, updateNote, useWorkspaceVersion } from "../store";
import { ContextMenu, type ContextMenuItem } from "../ui/ContextMenu";
import { keyHint } from "../ui/platform";
import { CodeIcon, EllipsisIcon, EyeIcon, PanelRightIcon, PinIcon, StarIcon } from "../ui/icons";
import { confirmDeleteNote, downloadNoteMarkdown } from "./noteCommands";
import { VersionHistoryModal } from "./history/VersionHistoryModal";
import { SendToKanbanDialog, cardTitleForNote } from "./SendToKanbanDialog";
import { ImagePickerButton } from "./ImagePickerButton";
import { NoteIconRow } from "./icons/NoteIconRow";
import { noteActionsMenu } from "./noteActions";
import { exportNotePdf, exportProgress, exportProgressText } from "../pdf";
import { PropertiesPanel } from "./properties/PropertiesPanel";
import { useNoteText } from "./useNoteText";
import { SavedIndicator } from "./savedIndicator";
import { headerKey, headerKeyTarget } from "./headerKey";
import "./noteView.css";

// The editor's code (most of the page's) loads on the first open note, so other first views draw without it.
export const NoteEditor = lazyPart(() => import("../editor/NoteEditor").then((m) => m.NoteEditor));

export interface NoteViewProps {
  noteId: string;
  viewMode: "live" | "source";
  onViewModeChange: (mode: "live" | "source") => void;
  onNavigate: (noteId: string) => void;
  onTagClick: (tag: string) => void;
  onClose: () => void;
  rightPanelOpen: boolean;
  onToggleRightPanel: () => void;
  onEditorViewReady?: (view: EditorView | null) => void;
}

/** One note in the main area: its header (path, saved time, actions, title) above the editor. */
export function NoteView(props: NoteViewProps) {
  const { noteId, viewMode, onViewModeChange, onNavigate, onTagClick, rightPanelOpen, onToggleRightPanel } = props;
  useWorkspaceVersion(); // path, title, toggles and saved time always show the stored values
  const [menu, setMenu] = useState<{ x: number; y: number; items: ContextMenuItem[] } | null>(null);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [sendOpen, setSendOpen] = useState(false);
  const latest = useRef(props);
  latest.current = props;
  const editorView = useRef<EditorView | null>(null);
  const text = useNoteText(noteId);

  const note = getNote(noteId);
  if (!note) return <div className="note-view empty-state">Cette note n'existe plus.</div>;

  const path = folderBreadcrumb(note.folderId);
  const source = viewMode === "source";

  const openMenu = (button: HTMLElement) => {
    const rect = button.getBoundingClientRect();
    const items = noteActionsMenu(note, listFolders(), {
      openHistory: () => setHistoryOpen(true),
      sendToBoard: () => setSendOpen(true),
      exportPdf: () => void exportNotePdf(noteId),
      exportPdfBusy: exportProgress().running ? exportProgressText(exportProgress()) : undefined,
      exportMarkdown: () => void downloadNoteMarkdown(noteId),
      move: (folderId) => updateNote(noteId, { folderId }),
      toggleArchived: () => updateNote(noteId, { archived: !getNote(noteId)?.archived }),
      remove: async () => {
        if (await confirmDeleteNote(noteId)) latest.current.onClose();
      },
    });
    setMenu({ x: rect.right - 220, y: rect.bottom + 6, items });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    const to = headerKeyTarget(e, target.closest(".note-body") !== null, target.closest(".note-header") !== null);
    if (!to) return;
    e.preventDefault();
    if (to === "editor") editorView.current?.focus();
    else e.currentTarget.querySelector<HTMLInputElement>(".note-title")?.focus();
  };

  return (
    <div className="note-view" onKeyDown={onKeyDown}>
      <header className="note-header">
        <div className="note-header-top">
          <div className="breadcrumb" title={path.join(" / ")}>
            <span className="breadcrumb-path">{path.length > 0 ? path.join(" / ") : "Racine"}</span>
            <SavedIndicator updatedAt={note.updatedAt} />
          </div>
          <div className="note-actions">
            <button
              type="button"
              className={source ? "icon-btn accent" : "icon-btn"}
              title={`${source ? "Revenir au rendu" : "Afficher le Markdown brut"} (${keyHint("⌘E")})`}
              aria-label="Afficher le Markdown brut"
              aria-pressed={source}
              onClick={() => onViewModeChange(source ? "live" : "source")}
            >
              {source ? <EyeIcon /> : <CodeIcon />}
            </button>
            <ImagePickerButton getView={() => editorView.current} />
            <button
              type="button"
              className={note.favorite ? "icon-btn accent" : "icon-btn"}
              title={note.favorite ? "Retirer des favoris" : "Ajouter aux favoris"}
              aria-label="Favori"
              onClick={() => updateNote(noteId, { favorite: !note.favorite })}
            >
              <StarIcon filled={note.favorite} />
            </button>
            <button
              type="button"
              className={note.pinned ? "icon-btn accent" : "icon-btn"}
              title={note.pinned ? "Désépingler" : "Épingler"}
              aria-label="Épingler"
              onClick={() => updateNote(noteId, { pinned: !note.pinned })}
            >
              <PinIcon filled={note.pinned} />
            </button>
            <button
              type="button"
              className={rightPanelOpen ? "icon-btn accent" : "icon-btn"}
              title="Panneau contexte (backlinks, plan)"
              aria-label="Panneau contexte"
              onClick={onToggleRightPanel}
            >
              <PanelRightIcon />
            </button>
            <button
              type="button"
              className="icon-btn"
              title="Plus d'actions"
              aria-label="Plus d'actions"
              onClick={(e) => openMenu(e.currentTarget)}
            >
              <EllipsisIcon />
            </button>
          </div>
        </div>
        <div className="note-head-column">
          <NoteIconRow noteId={noteId} icon={note.icon} />
          <input
            className="note-title"
            value={note.title}
            placeholder="Sans titre"
            aria-label="Titre de la note"
            aria-keyshortcuts={headerKey}
            title={`Titre de la note (${headerKey} : aller au texte et revenir)`}
            onChange={(e) => updateNote(noteId, { title: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") e.currentTarget.blur();
            }}
          />
        </div>
        <PropertiesPanel noteId={noteId} content={text} onNavigate={onNavigate} readMode={false} />
      </header>
      <div className={`note-body mode-${viewMode}`}>
        <div className="pane pane-editor">
          <NoteEditor
            noteId={noteId}
            live={viewMode === "live"}
            onNavigate={onNavigate}
            onTagClick={onTagClick}
            onViewReady={(view) => {
              editorView.current = view;
              latest.current.onEditorViewReady?.(view);
            }}
          />
        </div>
      </div>
      {sendOpen ? <SendToKanbanDialog noteId={noteId} noteTitle={cardTitleForNote(note.title)} onClose={() => setSendOpen(false)} /> : null}
      {historyOpen ? (
        <VersionHistoryModal noteId={noteId} onClose={() => setHistoryOpen(false)} onRestored={() => editorView.current?.focus()} />
      ) : null}
      {menu ? <ContextMenu key={`${menu.x},${menu.y}`} items={menu.items} x={menu.x} y={menu.y} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}
