// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { isValidElement } from "react";
import {
  createFolder, createNote, getNoteContent, listFolders, listNotes, 
} from "../../store";
import { getPrefs, updatePrefs } from "../../styles/prefs";
import { DialogHost } from "../../ui/dialogs";
import { MoonIcon, SunIcon } from "../../ui/icons";
import { buildAppCommands, type AppCommandContext } from "./appCommands";
import { exportNotePdf } from "../../pdf";
import { freshWorkspace } from "../../testing/replicas";

// The rasteriser needs a real layout engine; the browser tests drive it. Here only the hand-off counts.
vi.mock("../../pdf", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../pdf")>()),
  exportNotePdf: vi.fn(async () => {}),
}));

beforeEach(() => {
  freshWorkspace();
});
afterEach(cleanup);

const context = (over: Partial<AppCommandContext> = {}): AppCommandContext => ({
  activeNoteId: null,
  openInActiveTab: vi.fn(),
  perform: vi.fn(),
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
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "graph", "theme", "sidebar", "right-panel", "import", "settings", "orvel", "settings-ai"],
    },
    {
      name: "two templates, a note open",
      setUp: () => {
        const models = createFolder("Modèles");
        createNote({ title: "Réunion", folderId: models });
        createNote({ title: "Compte rendu", folderId: models });
        createNote({ title: "Ailleurs" });
        return { tpl: listNotes().filter((n) => n.folderId === models).map((n) => `tpl-${n.id}`) };
      },
      ctx: { activeNoteId: "n1" },
      expected: ["new-note", "new-folder", "TPL", "view-mode", "new-tab", "graph", "theme", "sidebar", "right-panel", "import", "settings", "orvel", "settings-ai", "ai-assistant", "export-pdf", "export-note"],
    },
    {
      name: "a deleted note still in the active tab keeps the export",
      setUp: () => {},
      ctx: { activeNoteId: "disparue" },
      expected: ["new-note", "new-folder", "view-mode", "new-tab", "graph", "theme", "sidebar", "right-panel", "import", "settings", "orvel", "settings-ai", "ai-assistant", "export-pdf", "export-note"],
    },
  ])("$name", ({ setUp, ctx, expected }) => {
    const made = setUp();
    const want = expected.flatMap((id) => (id === "TPL" ? (made as { tpl: string[] } | void)!.tpl : [id]));
    expect(ids(context(ctx))).toEqual(want);
  });

  test("labels, icons and key hints", () => {
    const models = createFolder("Modèles");
    createNote({ title: "Réunion", folderId: models });
    const list = buildAppCommands(context({ activeNoteId: "x" }));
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
      ["Réglages…", ""],
      ["Parler à Orvel (IA d'exploitation du homelab)", "Ctrl+Maj+J"],
      ["Réglages de l'intelligence artificielle…", ""],
      ["Assistant IA — reformuler, corriger…", "Ctrl+J"],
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

  test("a template copy opens in the active tab", () => {
    const models = createFolder("Modèles");
    const tpl = createNote({ title: "Réunion", content: "Le {date}", folderId: models });
    const ctx = context();
    byId(ctx, `tpl-${tpl}`).run();
    const opened = vi.mocked(ctx.openInActiveTab).mock.calls.map((c) => c[0]);
    expect(opened).toHaveLength(1);
    expect(getNoteContent(opened[0])).toBe(`Le ${new Date().toLocaleDateString("fr-FR")}`);
  });

  test("each frame command starts its app action, and only that one", () => {
    const rows: [string, string][] = [
      ["new-note", "new-note"],
      ["view-mode", "toggle-view-mode"],
      ["new-tab", "new-tab"],
      ["graph", "show-graph"],
      ["sidebar", "toggle-sidebar"],
      ["right-panel", "toggle-right-panel"],
      ["settings", "open-appearance-settings"],
      ["orvel", "open-orvel"],
      ["settings-ai", "open-ai-settings"],
      ["ai-assistant", "open-ai"],
    ];
    for (const [command, action] of rows) {
      const ctx = context({ activeNoteId: "n1" });
      byId(ctx, command).run();
      expect([command, vi.mocked(ctx.perform).mock.calls]).toEqual([command, [[action]]]);
      expect(ctx.openInActiveTab).not.toHaveBeenCalled();
    }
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
    const store = await import("../../store");
    store.installWorkspace(store.createWorkspace());
    const desktop = await import("./appCommands");
    const list = desktop.buildAppCommands(context());
    const order = list.map((c) => c.id);
    expect(order.slice(order.indexOf("import"), order.indexOf("import") + 3)).toEqual(["import", "sync-folder", "settings"]);
    const sync = list.find((c) => c.id === "sync-folder")!;
    expect(sync.label).toBe("Synchroniser le dossier Markdown (Documents/TolvarNotes)");
    sync.run();
    expect(syncMirrorNow).toHaveBeenCalledTimes(1);
    vi.doUnmock("../../ui/platform");
    vi.doUnmock("../../mirror");
  });
});
