import type { EditorView } from "@codemirror/view";
import { useEffect, useLayoutEffect, useRef } from "react";
import { findOrCreateNoteByTitle, touchNote, useSharedNoteText } from "../store";
import { getAwareness, subscribeAwareness } from "../sync/awareness";
import { useRaiseFault } from "../ui/RegionBoundary";
import { createNoteEditor, type NoteEditorInstance } from "./createNoteEditor";
import { pageEditorWorkspace } from "./pageWorkspace";
import "./editor.css";
import "./livePreview.css";

export interface NoteEditorProps {
  noteId: string;
  onViewReady?: (view: EditorView | null) => void;
  /** Live preview (true) or Markdown source (false). */
  live?: boolean;
  onNavigate?: (noteId: string) => void;
  onTagClick?: (tag: string) => void;
}

/** Edits one note's Markdown in place, bound live to its shared text. */
export function NoteEditor({ noteId, onViewReady, live = true, onNavigate, onTagClick }: NoteEditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<NoteEditorInstance | null>(null);
  // Latest callbacks and mode, read when needed, so a new callback never rebuilds the editor.
  const latest = useRef({ onViewReady, onNavigate, onTagClick, live });
  latest.current = { onViewReady, onNavigate, onTagClick, live };

  // Bound when the text is there: it may arrive after the note's record. Swapped before the screen is
  // painted: an editor left in place for a frame after the note changed would take the keys typed then
  // into the note the user just left.
  const text = useSharedNoteText(noteId);
  // A plugin fault would leave the editor half working without a word: the note's region says so instead.
  const raiseFault = useRaiseFault();
  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host || !text) return;
    const editor = createNoteEditor({
      parent: host,
      text,
      awareness: getAwareness(),
      live: latest.current.live,
      touch: () => touchNote(noteId),
      links: {
        onNavigate: () => latest.current.onNavigate,
        onTagClick: () => latest.current.onTagClick,
        resolveTitle: findOrCreateNoteByTitle,
      },
      workspace: pageEditorWorkspace,
      onFault: raiseFault,
    });
    editorRef.current = editor;
    // The editor's code may arrive after the note is shown: a user already typing in its title or its
    // properties keeps the keyboard, and so does one going through the tab strip with the arrows.
    const active = document.activeElement as HTMLElement | null;
    const typing =
      active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement || !!active?.isContentEditable || active?.getAttribute("role") === "tab";
    if (!typing || host.contains(active)) editor.view.focus();
    latest.current.onViewReady?.(editor.view);
    return () => {
      editorRef.current = null;
      latest.current.onViewReady?.(null);
      editor.destroy();
    };
  }, [noteId, text, raiseFault]);

  useEffect(() => {
    editorRef.current?.setLive(live);
  }, [live]);

  // A sync connection that starts (or stops) while the note is open brings its carets in at once.
  useEffect(() => subscribeAwareness(() => editorRef.current?.setAwareness(getAwareness())), []);

  return <div className="editor-host" ref={hostRef} />;
}
