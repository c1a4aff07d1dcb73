import { useRef, type Dispatch } from "react";
import type { EditorView } from "@codemirror/view";
import type { NoteRecord } from "../store";
import type { AppActionId } from "./appActions";
import type { FrameAction, FrameState } from "./frameState";
import { RegionBoundary } from "../ui/RegionBoundary";
import { activeNoteId } from "./tabs";
// The palette stays in the main code: keys typed right after Mod+K must reach its field, not a placeholder.
import { AppPalette } from "./palette/AppPalette";
import { AiAssistantPanel, OrvelPanel, SettingsDialog } from "./lazyParts";

export interface OverlaysProps {
  state: FrameState;
  note: NoteRecord | null;
  dispatch: Dispatch<FrameAction>;
  perform: (action: AppActionId) => void;
  editorView: { current: EditorView | null };
}

/** The palette, the settings and the two assistants: each opens and closes on its own, over any view. */
export function Overlays({ state, note, dispatch, perform, editorView }: OverlaysProps) {
  const getView = () => editorView.current;
  const { open } = state;
  const tabNote = activeNoteId(state.tabs);
  const closePalette = () => dispatch({ type: "set-open", panel: "palette", open: false });
  // The writing assistant opens on a note that exists. When that note is deleted while the panel is
  // open (on another device), the panel stays for it, so its answer is not lost with the note.
  const assistantFor = useRef<string | null>(null);
  const keptForDeleted = !note && typeof tabNote === "string" && tabNote === assistantFor.current;
  const assistantNote = open.ai ? (note?.id ?? (keptForDeleted ? tabNote : null)) : null;
  assistantFor.current = assistantNote;
  return (
    <>
      {open.palette ? (
        <RegionBoundary label="la palette de commandes" className="region-overlay" onClose={closePalette}>
          <AppPalette
            activeNoteId={typeof tabNote === "string" ? tabNote : null}
            openInActiveTab={(noteId) => dispatch({ type: "open-note", noteId })}
            perform={perform}
            onClose={closePalette}
          />
        </RegionBoundary>
      ) : null}
      {state.settings.open ? (
        <RegionBoundary label="les réglages" className="region-overlay" onClose={() => perform("close-settings")}>
          <SettingsDialog initialTab={state.settings.tab} onClose={() => perform("close-settings")} />
        </RegionBoundary>
      ) : null}
      {assistantNote !== null ? (
        // A panel belongs to one note: another note in the tab (Mod+N while it is open) gets a fresh one.
        <RegionBoundary key={assistantNote} label="l'assistant d'écriture" className="region-overlay" onClose={() => perform("close-ai")}>
          <AiAssistantPanel
            noteId={assistantNote}
            noteDeleted={!note}
            getView={getView}
            onClose={() => perform("close-ai")}
            onOpenSettings={() => {
              perform("close-ai");
              perform("open-ai-settings");
            }}
          />
        </RegionBoundary>
      ) : null}
      {open.orvel ? (
        <RegionBoundary label="l'assistant Orvel" className="region-overlay" onClose={() => perform("close-orvel")}>
          <OrvelPanel getView={getView} onClose={() => perform("close-orvel")} />
        </RegionBoundary>
      ) : null}
    </>
  );
}
