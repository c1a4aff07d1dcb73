import type { EditorView } from "@codemirror/view";
import { NoteEditor } from "../editor/NoteEditor";

/** What the notes layout shows for the active note: the props the app root hands to the note view. */
export interface NoteAreaProps {
  noteId: string;
  viewMode: "live" | "source";
  onViewModeChange: (mode: "live" | "source") => void;
  onNavigate: (noteId: string) => void;
  onTagClick: (tag: string) => void;
  onClose: () => void;
  rightPanelOpen: boolean;
  onToggleRightPanel: () => void;
  onEditorViewReady: (view: EditorView | null) => void;
}

/**
 * The note's editor alone, until the note view with its header, breadcrumb and panels joins; the app
 * root then mounts the note view here with the same props.
 */
export function NoteArea({ noteId, viewMode, onNavigate, onTagClick, onEditorViewReady }: NoteAreaProps) {
  return (
    <div className="note-area" style={{ flex: "1 1 auto", minHeight: 0, overflow: "auto" }}>
      <NoteEditor
        key={noteId}
        noteId={noteId}
        live={viewMode === "live"}
        onViewReady={onEditorViewReady}
        onNavigate={onNavigate}
        onTagClick={onTagClick}
      />
    </div>
  );
}
