// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { isValidElement } from "react";
import {
  contentsMap, createFolder, createNote, foldersMap, getNoteContent, listFolders, listNotes, notesMap, workspaceDoc,
} from "../../store";
import { getPrefs, updatePrefs } from "../../styles/prefs";
import { DialogHost } from "../../ui/dialogs";
import { MoonIcon, SunIcon } from "../../ui/icons";
import { buildAppCommands, type AppCommandContext } from "./appCommands";
import { exportNotePdf } from "../../pdf";

// The rasteriser needs a real layout engine; the browser tests drive it. Here only the hand-off counts.
vi.mock("../../pdf", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../pdf")>()),
  exportNotePdf: vi.fn(async () => {}),
}));

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});
afterEach(cleanup);

const context = (over: Partial<AppCommandContext> = {}): AppCommandContext => ({
  activeNoteId: null,
  openInActiveTab: vi.fn(),
  toggleViewMode: vi.fn(),
  newTab: vi.fn(),
  toggleSidebar: vi.fn(),
  toggleRightPanel: vi.fn(),
  ...over,
});
const ids = (ctx: AppCommandContext) => buildAppCommands(ctx).map((c) => c.id);
const byId = (ctx: AppCommandContext, id: string) => buildAppCommands(ctx).find((c) => c.id === id)!;

describe("the app's palette commands", () => {
  test.each([
    {
      name: "no templates folder, no note open",
      setUp: () => {},
      ctx: {},
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "theme", "sidebar", "right-panel", "import"],
    },
    {
      name: "two templates, a note open, the graph view in the frame",
      setUp: () => {
        const models = createFolder("Modèles");
        createNote({ title: "Réunion", folderId: models });
        createNote({ title: "Compte rendu", folderId: models });
        createNote({ title: "Ailleurs" });
        return { tpl: listNotes().filter((n) => n.folderId === models).map((n) => `tpl-${n.id}`) };
      },
      ctx: { activeNoteId: "n1", showGraph: () => {} },
      expected: ["new-note", "new-folder", "TPL", "view-mode", "new-tab", "graph", "theme", "sidebar", "right-panel", "import", "export-pdf", "export-note"],
    },
    {
      name: "settings, assistant and operations assistant in the frame, no note open",
      setUp: () => {},
      ctx: { openSettings: () => {}, openOrvel: () => {}, openAssistant: () => {} },
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "theme", "sidebar", "right-panel", "import", "settings", "orvel", "settings-ai"],
    },
    {
      name: "everything in the frame and a note open",
      setUp: () => {},
      ctx: { activeNoteId: "n1", showGraph: () => {}, openSettings: () => {}, openOrvel: () => {}, openAssistant: () => {} },
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "graph", "theme", "sidebar", "right-panel", "import", "settings", "orvel", "settings-ai", "ai-assistant", "export-pdf", "export-note"],
    },
    {
      name: "a deleted note still in the active tab keeps the export",
      setUp: () => {},
      ctx: { activeNoteId: "disparue" },
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "theme", "sidebar", "right-panel", "import", "export-pdf", "export-note"],
    },
  ])("$name", ({ setUp, ctx, expected }) => {
    const made = setUp();
    const want = expected.flatMap((id) => (id === "TPL" ? made!.tpl : [id]));
    expect(ids(context(ctx))).toEqual(want);
  });

  test("labels, icons and key hints", () => {
    const models = createFolder("Modèles");
    createNote({ title: "Réunion", folderId: models });
    const list = buildAppCommands(context({ activeNoteId: "x", showGraph: () => {} }));
    expect(list.map((c) => [c.label, c.shortcut ?? ""])).toEqual([
      ["Nouvelle note", "Ctrl+N"],
      ["Nouveau dossier", ""],
      ["Nouvelle note depuis le modèle « Réunion »", ""],
      ["Afficher le Markdown brut / le rendu", "Ctrl+E"],
      ["Nouvel onglet", "Ctrl+T"],
      ["Ouvrir la vue graphe", "Ctrl+Maj+G"],
      ["Basculer thème clair / sombre", ""],
      ["Afficher / masquer la barre latérale", "Ctrl+\\"],
      ["Afficher / masquer le panneau contexte", ""],
      ["Importer des fichiers Markdown…", ""],
      ["Exporter la note courante en PDF", ""],
      ["Exporter la note courante en .md", ""],
    ]);
    expect(list.every((c) => c.hint === undefined && isValidElement(c.icon))).toBe(true);
  });

  test("the theme command shows the theme it leads to and switches to the other explicit theme", () => {
    updatePrefs({ theme: "dark" });
    const dark = byId(context(), "theme");
    expect(isValidElement(dark.icon) && dark.icon.type).toBe(SunIcon);
    dark.run();
    expect(getPrefs().theme).toBe("light");
    const light = byId(context(), "theme");
    expect(isValidElement(light.icon) && light.icon.type).toBe(MoonIcon);
    light.run();
    expect(getPrefs().theme).toBe("dark");
  });

  test("new note and template copy open in the active tab; the frame's toggles are passed through", () => {
    const models = createFolder("Modèles");
    const tpl = createNote({ title: "Réunion", content: "Le {date}", folderId: models });
    const ctx = context();
    byId(ctx, "new-note").run();
    byId(ctx, `tpl-${tpl}`).run();
    const opened = vi.mocked(ctx.openInActiveTab).mock.calls.map((c) => c[0]);
    expect(opened).toHaveLength(2);
    expect(getNoteContent(opened[1])).toBe(`Le ${new Date().toLocaleDateString("fr-FR")}`);
    for (const [id, fn] of [["view-mode", ctx.toggleViewMode], ["new-tab", ctx.newTab], ["sidebar", ctx.toggleSidebar], ["right-panel", ctx.toggleRightPanel]] as const) {
      byId(ctx, id).run();
      expect(fn).toHaveBeenCalledTimes(1);
    }
  });

  test("settings open on their tab; the assistants open through the frame", () => {
    const ctx = context({ activeNoteId: "n1", showGraph: vi.fn(), openSettings: vi.fn(), openOrvel: vi.fn(), openAssistant: vi.fn() });
    const list = buildAppCommands(ctx);
    const get = (id: string) => list.find((c) => c.id === id)!;
    expect(["settings", "orvel", "settings-ai", "ai-assistant"].map((id) => [get(id).label, get(id).shortcut ?? ""])).toEqual([
      ["Réglages…", ""],
      ["Parler à Orvel (IA d'exploitation du homelab)", "Ctrl+Maj+J"],
      ["Réglages de l'intelligence artificielle…", ""],
      ["Assistant IA — reformuler, corriger…", "Ctrl+J"],
    ]);
    get("settings").run();
    get("settings-ai").run();
    expect(vi.mocked(ctx.openSettings!).mock.calls).toEqual([["appearance"], ["ai"]]);
    get("orvel").run();
    get("ai-assistant").run();
    get("graph").run();
    expect([ctx.openOrvel, ctx.openAssistant, ctx.showGraph].map((f) => vi.mocked(f!).mock.calls.length)).toEqual([1, 1, 1]);
  });

  test.each([
    { answer: "  Projets  ", folders: ["Projets"] },
    { answer: "   ", folders: [] },
  ])("new folder asks for its name: $answer", async ({ answer, folders }) => {
    render(<DialogHost />);
    await act(async () => byId(context(), "new-folder").run());
    const input = screen.getByRole("dialog", { name: "Nouveau dossier" }).querySelector("input")!;
    expect(input.getAttribute("placeholder")).toBe("Nom du dossier");
    fireEvent.change(input, { target: { value: answer } });
    await act(async () => {
      fireEvent.submit(input.form!);
    });
    expect(listFolders().map((f) => [f.name, f.parentId])).toEqual(folders.map((f) => [f, null]));
  });

  test("exporting the current note downloads it; a deleted one downloads nothing", () => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    URL.createObjectURL = vi.fn(() => "blob:x");
    URL.revokeObjectURL = vi.fn();
    const id = createNote({ title: "Budget", content: "chiffres" });
    byId(context({ activeNoteId: id }), "export-note").run();
    byId(context({ activeNoteId: "disparue" }), "export-note").run();
    expect(click).toHaveBeenCalledTimes(1);
    expect((click.mock.contexts[0] as HTMLAnchorElement).download).toBe("Budget.md");
  });

  test("exporting the current note as PDF hands the active note to the PDF export", () => {
    const id = createNote({ title: "Budget" });
    byId(context({ activeNoteId: id }), "export-pdf").run();
    expect(vi.mocked(exportNotePdf).mock.calls).toEqual([[id]]);
  });
});

describe("on the desktop", () => {
  test("the folder sync command joins after the import and runs a mirror pass at once", async () => {
    vi.resetModules();
    const syncMirrorNow = vi.fn();
    vi.doMock("../../ui/platform", async (original) => ({ ...(await original<object>()), isDesktop: true, isWeb: false }));
    vi.doMock("../../mirror", () => ({ syncMirrorNow }));
    const desktop = await import("./appCommands");
    const list = desktop.buildAppCommands(context());
    expect(list.map((c) => c.id).slice(-2)).toEqual(["import", "sync-folder"]);
    const sync = list.at(-1)!;
    expect(sync.label).toBe("Synchroniser le dossier Markdown (Documents/TolvarNotes)");
    sync.run();
    expect(syncMirrorNow).toHaveBeenCalledTimes(1);
    vi.doUnmock("../../ui/platform");
    vi.doUnmock("../../mirror");
  });
});
