import { useCallback, useEffect, useReducer, useRef } from "react";
import type { EditorView } from "@codemirror/view";
import { createNote, getNote, workspacePersistence, useWorkspaceVersion } from "../store";
import { Logo } from "../ui/brand";
import { DialogHost } from "../ui/dialogs";
import { MenuIcon } from "../ui/icons";
import { RegionBoundary } from "../ui/RegionBoundary";
import { useMediaQuery } from "../ui/useMediaQuery";
import { MirrorNotices } from "../mirror/MirrorNotices";
import { Dashboard } from "../views/dashboard/Dashboard";
import { startVersionCapture } from "../history/capture";
import { Sidebar } from "./sidebar/Sidebar";
import { appActions, type AppActionId } from "./appActions";
import { importFiles, registerImportPicker } from "./dropImport";
import { seedWhenKnown } from "./firstRun";
import { frameReducer, initialFrameState, type FrameAction, type FrameState } from "./frameState";
import { LeftRail } from "./LeftRail";
import { NotesLayout } from "./NotesLayout";
import { OpenedFileViewer } from "./OpenedFileViewer";
import { Overlays } from "./Overlays";
import { StoreRecoveryNotice } from "./StoreRecoveryNotice";
import { FullPageView, preloadView } from "./FullPageView";
import { activeNoteId, restoreTabs, storeTabs } from "./tabs";
import { useFrameListeners } from "./useFrameListeners";

export const viewKey = "tolvar.view";

function readStoredView(): string {
  try {
    return localStorage.getItem(viewKey) ?? "home";
  } catch {
    return "home";
  }
}

function initialState(): FrameState {
  const view = readStoredView();
  preloadView(view);
  return initialFrameState(view, restoreTabs());
}

/** The stored view and tab state follow every change; once the notes have loaded, the first run is seeded. */
function useFrameStorage(state: FrameState, dispatch: (action: FrameAction) => void): void {
  useEffect(() => {
    try {
      localStorage.setItem(viewKey, state.view);
    } catch {
      // the view is not kept across this restart
    }
  }, [state.view]);
  useEffect(() => storeTabs(state.tabs), [state.tabs]);
  useEffect(() => startVersionCapture(), []);
  // Once what the workspace holds is known: a workspace with no note is seeded; else, once its stored notes
  // have loaded, tabs of missing notes are cleared.
  useEffect(() => {
    let live = true;
    void seedWhenKnown().then(async (welcome) => {
      if (welcome) {
        if (live) dispatch({ type: "first-run", welcome });
        return;
      }
      await workspacePersistence.whenSynced;
      if (live) dispatch({ type: "prune-tabs", exists: (id) => getNote(id) !== null });
    });
    return () => {
      live = false;
    };
  }, [dispatch]);
}

/** The application frame: the rail, the sidebar, the current view, and the overlays above them. */
export function App() {
  useWorkspaceVersion(); // titles and existence checks follow every record change
  const [state, dispatch] = useReducer(frameReducer, undefined, initialState);
  const narrow = useMediaQuery();
  const editorView = useRef<EditorView | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const perform = useCallback((action: AppActionId) => {
    for (const change of appActions[action]({ createNote })) dispatch(change);
  }, []);
  const openFromView = useCallback((noteId: string) => dispatch({ type: "open-note-from-view", noteId }), []);
  useFrameStorage(state, dispatch);
  useFrameListeners(perform);
  useEffect(() => {
    registerImportPicker(fileInput.current);
    return () => registerImportPicker(null);
  }, []);

  const tabNote = activeNoteId(state.tabs);
  const note = typeof tabNote === "string" ? getNote(tabNote) : null;
  const { open } = state;
  const sidebarShown = narrow ? state.view === "notes" : open.sidebar;
  const classes = ["app"];
  if (!open.sidebar) classes.push("sidebar-collapsed");
  if (open.drawer) classes.push("drawer-open");
  const railThen = (action: AppActionId) => () => {
    perform(action);
    perform("close-drawer");
  };

  return (
    <div className={classes.join(" ")}>
      <RegionBoundary label="la visionneuse de fichiers" className="region-overlay">
        <OpenedFileViewer />
      </RegionBoundary>
      <div className="mobile-topbar">
        <button
          type="button"
          className="icon-btn mobile-hamburger"
          aria-label="Menu"
          aria-expanded={open.drawer}
          onClick={() => perform("toggle-drawer")}
        >
          <MenuIcon />
        </button>
        <span className="mobile-topbar-title">
          <Logo size="sm" app="notes" />
        </span>
      </div>
      {open.drawer ? <div className="drawer-backdrop" onClick={() => perform("close-drawer")} /> : null}
      <RegionBoundary label="la barre d'outils">
        <LeftRail
          view={state.view}
          showBrand={!sidebarShown}
          onSelectView={(view) => {
            dispatch({ type: "set-view", view });
            perform("close-drawer");
          }}
          onOpenSettings={railThen("open-settings")}
          onOpenOrvel={railThen("open-orvel")}
        />
      </RegionBoundary>
      {sidebarShown ? (
        <RegionBoundary label="la barre latérale" className="sidebar">
          <Sidebar
            activeNoteId={note ? note.id : null}
            onOpenNote={openFromView}
            query={state.sidebarQuery}
            onQueryChange={(query) => dispatch({ type: "set-query", query })}
            onOpenPalette={() => perform("open-palette")}
          />
        </RegionBoundary>
      ) : null}
      {state.view === "home" ? (
        <RegionBoundary label="le tableau de bord" className="main" resetKey={state.view}>
          <Dashboard
            onOpenNote={openFromView}
            onNewNote={() => {
              dispatch({ type: "set-view", view: "notes" });
              perform("new-note");
            }}
            onGoto={(view) => dispatch({ type: "set-view", view })}
          />
        </RegionBoundary>
      ) : (
        <FullPageView view={state.view} onOpenNote={openFromView} onOpenSettings={(tab) => dispatch({ type: "open-settings", tab: tab ?? "appearance" })}>
          <NotesLayout state={state} note={note} dispatch={dispatch} perform={perform} editorView={editorView} />
        </FullPageView>
      )}
      <Overlays state={state} note={note} dispatch={dispatch} perform={perform} editorView={editorView} />
      <RegionBoundary label="les dialogues" className="region-overlay">
        <DialogHost />
      </RegionBoundary>
      <RegionBoundary label="les avis du dossier Markdown" className="region-overlay">
        <MirrorNotices />
      </RegionBoundary>
      <RegionBoundary label="l'avis du stockage local" className="region-overlay">
        <StoreRecoveryNotice />
      </RegionBoundary>
      <input
        ref={fileInput}
        type="file"
        accept=".md,.markdown,.txt"
        multiple
        hidden
        onChange={(e) => {
          const input = e.currentTarget;
          void importFiles(input.files).finally(() => {
            input.value = "";
          });
        }}
      />
    </div>
  );
}
