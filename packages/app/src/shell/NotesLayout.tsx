import type { Dispatch } from "react";
import type { EditorView } from "@codemirror/view";
import { useAiSettings } from "../ai/aiSettings";
import { getNote, type NoteRecord } from "../store";
import { PanelLeftIcon } from "../ui/icons";
import { RegionBoundary } from "../ui/RegionBoundary";
import { keyHint } from "../ui/platform";
import { NoteView } from "../views/NoteView";
import { RightPanel } from "../views/context/RightPanel";
import type { AppActionId } from "./appActions";
import { EmptyState } from "./EmptyState";
import type { FrameAction, FrameState } from "./frameState";
import { AiBubble } from "./lazyParts";
import { NoteTabBar } from "./NoteTabBar";
import { effectiveIndex } from "./tabs";

/** The outline's jump: the heading's line at the top of the editor, cursor at its start. */
export async function goToHeading(view: EditorView | null, line: number): Promise<void> {
  if (!view) return;
  // already loaded with the editor that handed the view up
  const { EditorView: Editor } = await import("@codemirror/view");
  const doc = view.state.doc;
  const target = doc.line(Math.min(Math.max(line + 1, 1), doc.lines));
  view.dispatch({
    selection: { anchor: target.from },
    effects: Editor.scrollIntoView(target.from, { y: "start", yMargin: 12 }),
  });
  view.focus();
}

export interface NotesLayoutProps {
  state: FrameState;
  /** the active tab's note, when it exists */
  note: NoteRecord | null;
  dispatch: Dispatch<FrameAction>;
  perform: (action: AppActionId) => void;
  editorView: { current: EditorView | null };
}

/** The main area (tab strip, then the open note or the empty state) and the context panel beside it. */
export function NotesLayout({ state, note, dispatch, perform, editorView }: NotesLayoutProps) {
  const aiSettings = useAiSettings();
  const openInActiveTab = (noteId: string) => dispatch({ type: "open-note", noteId });
  const onTagClick = (tag: string) => dispatch({ type: "tag", tag });
  return (
    <>
      <main className="main">
        {!state.open.sidebar ? (
          <button
            type="button"
            className="icon-btn sidebar-reveal"
            title={`Afficher la barre latérale (${keyHint("⌘\\")})`}
            aria-label="Afficher la barre latérale"
            onClick={() => perform("show-sidebar")}
          >
            <PanelLeftIcon />
          </button>
        ) : null}
        <RegionBoundary label="les onglets">
          <NoteTabBar
            tabs={state.tabs.tabs.map((id) => {
              const rec = typeof id === "string" ? getNote(id) : null;
              return { noteId: id, title: rec ? String(rec.title ?? "") : "", icon: rec?.icon };
            })}
            active={effectiveIndex(state.tabs)}
            onSelect={(index) => dispatch({ type: "select-tab", index })}
            onClose={(index) => dispatch({ type: "close-tab", index })}
            onAdd={() => dispatch({ type: "add-tab" })}
          />
        </RegionBoundary>
        <RegionBoundary label="la note" resetKey={note?.id ?? null}>
          <NoteContent note={note} state={state} dispatch={dispatch} perform={perform} editorView={editorView} />
        </RegionBoundary>
        {note && aiSettings.enabled && aiSettings.bubble ? (
          <RegionBoundary label="la bulle de l'assistant" className="region-overlay">
            <AiBubble onOpen={() => perform("open-ai")} onClose={() => perform("close-ai")} />
          </RegionBoundary>
        ) : null}
      </main>
      {note && state.open.rightPanel ? (
        <RegionBoundary label="le panneau de droite" className="right-panel" resetKey={note.id}>
          <RightPanel
            noteId={note.id}
            onNavigate={openInActiveTab}
            onTagClick={onTagClick}
            onOutlineClick={(h) => void goToHeading(editorView.current, h.line)}
          />
        </RegionBoundary>
      ) : null}
    </>
  );
}

/** The open note, or the empty state when the active tab holds none. */
function NoteContent({ note, state, dispatch, perform, editorView }: Omit<NotesLayoutProps, "note"> & { note: NoteRecord | null }) {
  const openInActiveTab = (noteId: string) => dispatch({ type: "open-note", noteId });
  const onTagClick = (tag: string) => dispatch({ type: "tag", tag });
  return note ? (
          <NoteView
            noteId={note.id}
            viewMode={state.viewMode}
            onViewModeChange={(mode) => dispatch({ type: "set-view-mode", mode })}
            onNavigate={openInActiveTab}
            onTagClick={onTagClick}
            onClose={() => dispatch({ type: "empty-active-tab" })}
            rightPanelOpen={state.open.rightPanel}
            onToggleRightPanel={() => perform("toggle-right-panel")}
            onEditorViewReady={(v) => (editorView.current = v)}
          />
        ) : (
          <EmptyState onNewNote={() => perform("new-note")} onOpenPalette={() => perform("open-palette")} />
        );
}
