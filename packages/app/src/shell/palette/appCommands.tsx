import { createFolder } from "../../store";
import { syncMirrorNow } from "../../mirror";
import { effectiveTheme, toggleTheme } from "../../styles/prefs";
import { promptDialog } from "../../ui/dialogs";
import { openImportPicker } from "../dropImport";
import { createFromTemplate, listTemplates } from "../firstRun";
import {
  DownloadIcon, EyeIcon, FileTextIcon, FolderPlusIcon, MoonIcon, PanelLeftIcon, PanelRightIcon, PlusIcon, PrinterIcon,
  SettingsIcon, SparklesIcon, SunIcon, UploadIcon, WaypointsIcon,
} from "../../ui/icons";
import { downloadNoteMarkdown } from "../../views/noteCommands";
import { isDesktop, keyHint } from "../../ui/platform";
import { exportNotePdf, exportProgress, exportProgressText } from "../../pdf";
import type { PaletteCommand } from "./ranking";
import type { AppActionId } from "../appActions";

/** What the app root lends its commands: the active note, and the app's actions to start. */
export interface AppCommandContext {
  /** the note id the active tab holds, if any (the note itself may be gone) */
  activeNoteId: string | null;
  openInActiveTab: (noteId: string) => void;
  perform: (action: AppActionId) => void;
}

/** The palette's commands, in their fixed order, built from the state as the palette opens. */
export function buildAppCommands(ctx: AppCommandContext): PaletteCommand[] {
  const run = (action: AppActionId) => () => ctx.perform(action);
  const commands: PaletteCommand[] = [
    {
      id: "new-note",
      label: "Nouvelle note",
      icon: <PlusIcon />,
      shortcut: keyHint("⌘N"),
      run: run("new-note"),
    },
    {
      id: "new-folder",
      label: "Nouveau dossier",
      icon: <FolderPlusIcon />,
      run: () => {
        void promptDialog({ title: "Nouveau dossier", placeholder: "Nom du dossier" }).then((answer) => {
          const name = answer?.trim();
          if (name) createFolder(name, null);
        });
      },
    },
  ];
  for (const template of listTemplates()) {
    commands.push({
      id: `tpl-${template.id}`,
      label: `Nouvelle note depuis le modèle « ${template.title} »`,
      icon: <FileTextIcon />,
      run: () => ctx.openInActiveTab(createFromTemplate(template)),
    });
  }
  commands.push(
    { id: "view-mode", label: "Afficher le Markdown brut / le rendu", icon: <EyeIcon />, shortcut: keyHint("⌘E"), run: run("toggle-view-mode") },
    { id: "new-tab", label: "Nouvel onglet", icon: <PlusIcon />, shortcut: keyHint("⌘T"), run: run("new-tab") },
  );
  commands.push(
    { id: "graph", label: "Ouvrir la vue graphe", icon: <WaypointsIcon />, shortcut: keyHint("⇧⌘G"), run: run("show-graph") },
    {
      id: "theme",
      label: "Basculer thème clair / sombre",
      icon: effectiveTheme() === "dark" ? <SunIcon /> : <MoonIcon />,
      run: toggleTheme,
    },
    { id: "sidebar", label: "Afficher / masquer la barre latérale", icon: <PanelLeftIcon />, shortcut: keyHint("⌘\\"), run: run("toggle-sidebar") },
    { id: "right-panel", label: "Afficher / masquer le panneau contexte", icon: <PanelRightIcon />, run: run("toggle-right-panel") },
    { id: "import", label: "Importer des fichiers Markdown…", icon: <UploadIcon />, run: openImportPicker },
  );
  if (isDesktop) {
    commands.push({
      id: "sync-folder",
      label: "Synchroniser le dossier Markdown (Documents/TolvarNotes)",
      icon: <UploadIcon />,
      run: syncMirrorNow,
    });
  }
  commands.push(
    { id: "settings", label: "Réglages…", icon: <SettingsIcon />, run: run("open-appearance-settings") },
    {
      id: "orvel",
      label: "Parler à Orvel (IA d'exploitation du homelab)",
      icon: <SparklesIcon />,
      shortcut: keyHint("⇧⌘J"),
      run: run("open-orvel"),
    },
    { id: "settings-ai", label: "Réglages de l'intelligence artificielle…", icon: <SparklesIcon />, run: run("open-ai-settings") },
  );
  const noteId = ctx.activeNoteId;
  if (noteId !== null) {
    commands.push({
      id: "ai-assistant",
      label: "Assistant IA — reformuler, corriger…",
      icon: <SparklesIcon />,
      shortcut: keyHint("⌘J"),
      run: run("open-ai"),
    });
    commands.push({
      id: "export-pdf",
      label: "Exporter la note courante en PDF",
      icon: <PrinterIcon />,
      // an export already running takes no second start; the entry says how far it is
      hint: exportProgress().running ? exportProgressText(exportProgress()) : undefined,
      run: () => void exportNotePdf(noteId),
    });
    commands.push({
      id: "export-note",
      label: "Exporter la note courante en .md",
      icon: <DownloadIcon />,
      run: () => void downloadNoteMarkdown(noteId),
    });
  }
  return commands;
}
