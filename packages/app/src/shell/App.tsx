import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { EditorView } from "@codemirror/view";
import { aiEnabled, useAiSettings } from "../ai/aiSettings";
import { createNote, getNote, workspacePersistence, useWorkspaceVersion } from "../store";
import { AppIcon, Logo } from "./brand";
import { DialogHost } from "./dialogs";
import { MirrorNotices } from "../mirror/MirrorNotices";
import { importFiles, registerImportPicker } from "./dropImport";
import { frameSlots as slots, type FullPageViewProps } from "./frameSlots";
import { seedFirstRun } from "./firstRun";
import { MenuIcon, PanelLeftIcon } from "./icons";
import { LeftRail, type ViewName } from "./LeftRail";
import { NoteTabBar } from "./NoteTabBar";
import { buildAppCommands } from "./palette/appCommands";
import { keyHint } from "./platform";
import { shortcutAction } from "./shortcuts";
import {
  activeNoteId, addTab, closeTab, effectiveIndex, emptyActiveTab, openInTab, pruneTabs, restoreTabs, selectTab,
  storeTabs, type TabState,
} from "./tabs";
import { useMediaQuery } from "./useMediaQuery";
import { startVersionCapture } from "../views/history/capture";
import { NoteView } from "../views/NoteView";

export const viewKey = "tolvar.view";

const fullPageViewNames = new Set<string>(["home", "kanban", "gantt", "graph"] satisfies ViewName[]);

function readStoredView(): string {
  try {
    return localStorage.getItem(viewKey) ?? "home";
  } catch {
    return "home";
  }
}

/** The outline's jump: the heading's line at the top of the editor, cursor at its start. */
function goToHeading(view: EditorView | null, line: number): void {
  if (!view) return;
  const doc = view.state.doc;
  const target = doc.line(Math.min(Math.max(line + 1, 1), doc.lines));
  view.dispatch({
    selection: { anchor: target.from },
    effects: EditorView.scrollIntoView(target.from, { y: "start", yMargin: 12 }),
  });
  view.focus();
}

function isFileDrag(e: DragEvent): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes("Files");
}

export function App() {
  useWorkspaceVersion(); // titles and existence checks follow every record change
  const aiSettings = useAiSettings();
  const [view, setViewState] = useState<string>(readStoredView);
  const [tabState, setTabState] = useState<TabState>(restoreTabs);
  const [viewMode, setViewMode] = useState<"live" | "source">("live");
  const [sidebarQuery, setSidebarQuery] = useState("");
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const [rightPanelOpen, setRightPanelOpen] = useState(true);
  const narrow = useMediaQuery();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [settings, setSettings] = useState<{ open: boolean; tab: string }>({ open: false, tab: "appearance" });
  const [aiOpen, setAiOpen] = useState(false);
  const [orvelOpen, setOrvelOpen] = useState(false);
  const editorView = useRef<EditorView | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const setView = useCallback((next: string) => {
    setViewState(next);
    try {
      localStorage.setItem(viewKey, next);
    } catch {
      // the view is not kept across this restart
    }
  }, []);

  const openInActiveTab = useCallback((noteId: string) => {
    setTabState((s) => openInTab(s, noteId));
    setDrawerOpen(false);
  }, []);
  const openFromView = useCallback(
    (noteId: string) => {
      setView("notes");
      openInActiveTab(noteId);
    },
    [setView, openInActiveTab],
  );
  const newNoteInActiveTab = useCallback(() => openInActiveTab(createNote()), [openInActiveTab]);
  const onTagClick = useCallback((tag: string) => {
    setSidebarQuery(`#${tag}`);
    setSidebarOpen(true);
  }, []);

  // Stored tab state and the last opened note follow every change.
  useEffect(() => storeTabs(tabState), [tabState]);

  useEffect(() => startVersionCapture(), []);

  // Once the stored notes have loaded: seed a workspace with no note, else clear tabs of missing notes.
  useEffect(() => {
    let live = true;
    void workspacePersistence.whenSynced.then(() => {
      if (!live) return;
      const welcome = seedFirstRun();
      if (welcome) setTabState({ tabs: [welcome], active: 0 });
      else setTabState((s) => pruneTabs(s, (id) => getNote(id) !== null));
    });
    return () => {
      live = false;
    };
  }, []);

  // Window-wide listeners: the assistant event, the shortcuts, and the drop of Markdown files.
  const latest = useRef({ view, setView, newNoteInActiveTab });
  latest.current = { view, setView, newNoteInActiveTab };
  useEffect(() => {
    const onOpenAi = () => setAiOpen(true);
    const onKey = (e: KeyboardEvent) => {
      // A key the editor (or any control) already acted on, such as Ctrl+Shift+K deleting a line, is its own.
      if (e.defaultPrevented) return;
      const action = shortcutAction(e, aiEnabled);
      if (!action) return;
      e.preventDefault();
      const { view: current, setView: set, newNoteInActiveTab: newNote } = latest.current;
      switch (action) {
        case "toggle-palette":
          setPaletteOpen((o) => !o);
          break;
        case "new-note":
          newNote();
          break;
        case "toggle-view-mode":
          setViewMode((m) => (m === "live" ? "source" : "live"));
          break;
        case "toggle-orvel":
          setOrvelOpen((o) => !o);
          break;
        case "toggle-ai":
          setAiOpen((o) => !o);
          break;
        case "toggle-graph":
          set(current === "graph" ? "notes" : "graph");
          break;
        case "new-tab":
          set("notes");
          setTabState(addTab);
          break;
        case "toggle-sidebar":
          setSidebarOpen((o) => !o);
          break;
      }
    };
    const onDragOver = (e: DragEvent) => {
      if (isFileDrag(e)) e.preventDefault();
    };
    const onDrop = (e: DragEvent) => {
      if (!isFileDrag(e)) return;
      e.preventDefault();
      void importFiles(e.dataTransfer?.files);
    };
    window.addEventListener("tolvar:open-ai", onOpenAi);
    window.addEventListener("keydown", onKey);
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("tolvar:open-ai", onOpenAi);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);

  useEffect(() => {
    registerImportPicker(fileInput.current);
    return () => registerImportPicker(null);
  }, []);

  const active = effectiveIndex(tabState);
  const activeNote = activeNoteId(tabState);
  const note = typeof activeNote === "string" ? getNote(activeNote) : null;
  const sidebarShown = slots.Sidebar !== undefined && (narrow ? view === "notes" : sidebarOpen);
  const FullPage = fullPageViewNames.has(view) ? slots[view as keyof typeof slots] as ComponentType<FullPageViewProps> | undefined : undefined;
  const getView = () => editorView.current;
  const openSettings = (tab?: string) => setSettings((s) => ({ open: true, tab: tab ?? s.tab }));

  // Built as the palette opens, from the notes, folders and preferences of that moment.
  const paletteCommands = useMemo(
    () =>
      paletteOpen
        ? buildAppCommands({
            activeNoteId: typeof activeNote === "string" ? activeNote : null,
            openInActiveTab,
            toggleViewMode: () => setViewMode((m) => (m === "live" ? "source" : "live")),
            newTab: () => {
              setView("notes");
              setTabState(addTab);
            },
            toggleSidebar: () => setSidebarOpen((o) => !o),
            toggleRightPanel: () => setRightPanelOpen((o) => !o),
            showGraph: slots.graph ? () => setView("graph") : undefined,
            openSettings: slots.SettingsDialog ? (tab) => openSettings(tab) : undefined,
            openOrvel: slots.OrvelPanel ? () => setOrvelOpen(true) : undefined,
            openAssistant: slots.AiAssistantPanel ? () => setAiOpen(true) : undefined,
          })
        : [],
    [paletteOpen, activeNote, openInActiveTab, setView],
  );

  const classes = ["app"];
  if (!sidebarOpen) classes.push("sidebar-collapsed");
  if (drawerOpen) classes.push("drawer-open");

  return (
    <div className={classes.join(" ")}>
      {slots.OpenedFileViewer ? <slots.OpenedFileViewer /> : null}
      <div className="mobile-topbar">
        <button
          type="button"
          className="icon-btn mobile-hamburger"
          aria-label="Menu"
          aria-expanded={drawerOpen}
          onClick={() => setDrawerOpen((o) => !o)}
        >
          <MenuIcon />
        </button>
        <span className="mobile-topbar-title">
          <Logo size="sm" app="notes" />
        </span>
      </div>
      {drawerOpen ? <div className="drawer-backdrop" onClick={() => setDrawerOpen(false)} /> : null}
      <LeftRail
        view={view}
        showBrand={!sidebarShown}
        onSelectView={(v) => {
          setView(v);
          setDrawerOpen(false);
        }}
        onOpenSettings={() => {
          openSettings();
          setDrawerOpen(false);
        }}
        onOpenOrvel={() => {
          setOrvelOpen(true);
          setDrawerOpen(false);
        }}
      />
      {sidebarShown && slots.Sidebar ? (
        <slots.Sidebar
          activeNoteId={note ? note.id : null}
          onOpenNote={openFromView}
          query={sidebarQuery}
          onQueryChange={setSidebarQuery}
          onOpenPalette={() => setPaletteOpen(true)}
        />
      ) : null}
      {FullPage ? (
        <FullPage
          onOpenNote={openFromView}
          onNewNote={() => {
            setView("notes");
            newNoteInActiveTab();
          }}
          onGoto={setView}
          onOpenSettings={(tab) => openSettings(tab ?? "appearance")}
        />
      ) : (
        <>
        <main className="main">
          {!sidebarOpen ? (
            <button
              type="button"
              className="icon-btn sidebar-reveal"
              title={`Afficher la barre latérale (${keyHint("⌘\\")})`}
              aria-label="Afficher la barre latérale"
              onClick={() => setSidebarOpen(true)}
            >
              <PanelLeftIcon />
            </button>
          ) : null}
          <NoteTabBar
            tabs={tabState.tabs.map((id) => {
              const rec = typeof id === "string" ? getNote(id) : null;
              return { noteId: id, title: rec ? String(rec.title ?? "") : "", icon: rec?.icon };
            })}
            active={active}
            onSelect={(i) => setTabState((s) => selectTab(s, i))}
            onClose={(i) => setTabState((s) => closeTab(s, i))}
            onAdd={() => setTabState(addTab)}
          />
          {note ? (
            <NoteView
              noteId={note.id}
              viewMode={viewMode}
              onViewModeChange={setViewMode}
              onNavigate={openInActiveTab}
              onTagClick={onTagClick}
              onClose={() => setTabState(emptyActiveTab)}
              rightPanelOpen={rightPanelOpen}
              onToggleRightPanel={() => setRightPanelOpen((o) => !o)}
              onEditorViewReady={(v) => (editorView.current = v)}
            />
          ) : (
            <div className="empty-state">
              <div className="empty-card">
                <AppIcon app="notes" size={76} />
                <h1>
                  <Logo variant="wordmark" size="sm" app="notes" />
                </h1>
                <p>Vos notes, en Markdown, chez vous.</p>
                <div className="empty-actions">
                  <button type="button" className="primary-btn" onClick={newNoteInActiveTab}>
                    Nouvelle note <kbd>{keyHint("⌘N")}</kbd>
                  </button>
                  <button type="button" className="ghost-btn" onClick={() => setPaletteOpen(true)}>
                    Palette de commandes <kbd>{keyHint("⌘K")}</kbd>
                  </button>
                </div>
              </div>
            </div>
          )}
          {note && aiSettings.enabled && aiSettings.bubble && slots.AiBubble ? <slots.AiBubble onOpen={() => setAiOpen(true)} onClose={() => setAiOpen(false)} /> : null}
        </main>
        {note && rightPanelOpen && slots.RightPanel ? (
          <slots.RightPanel noteId={note.id} onNavigate={openInActiveTab} onTagClick={onTagClick} onOutlineClick={(h) => goToHeading(getView(), h.line)} />
        ) : null}
        </>
      )}
      {paletteOpen && slots.CommandPalette ? (
        <slots.CommandPalette commands={paletteCommands} onOpenNote={openInActiveTab} onClose={() => setPaletteOpen(false)} />
      ) : null}
      {settings.open && slots.SettingsDialog ? (
        <slots.SettingsDialog initialTab={settings.tab} onClose={() => setSettings((s) => ({ ...s, open: false }))} />
      ) : null}
      {aiOpen && note && slots.AiAssistantPanel ? (
        <slots.AiAssistantPanel
          // A panel belongs to one note: another note in the tab (Mod+N while it is open) gets a fresh one.
          key={note.id}
          noteId={note.id}
          getView={getView}
          onClose={() => setAiOpen(false)}
          onOpenSettings={() => {
            setAiOpen(false);
            openSettings("ai");
          }}
        />
      ) : null}
      {orvelOpen && slots.OrvelPanel ? <slots.OrvelPanel getView={getView} onClose={() => setOrvelOpen(false)} /> : null}
      <DialogHost />
      <MirrorNotices />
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
