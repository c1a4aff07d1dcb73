// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";

// The page as the desktop host shows it: the shell's global present before any module loads, and the
// file-system module answered by an in-memory disk.
const disk = await vi.hoisted(async () => {
  (window as { __TOLVAR_SHELL__?: unknown }).__TOLVAR_SHELL__ = {};
  const { MemoryFs } = await import("./testing/memoryFs");
  return new MemoryFs();
});
vi.mock("../bridge/fs", async () => (await import("./testing/memoryFs")).asFsModule(disk));

const store = await import("../store");
const { startMarkdownMirror, syncMirrorNow } = await import("./index");

describe("the mirror in the desktop page", () => {
  it("follows the workspace, the folder's watcher and the palette's request", async () => {
    startMarkdownMirror();
    await store.workspacePersistence.whenSynced;
    expect(store.workspacePersistence.state).toBe("ready");
    const models = store.createFolder("Modèles");
    const id = store.createNote({ title: "Réunion", content: "# Réunion\n", folderId: models });
    await vi.waitFor(() => expect(disk.read("TolvarNotes/Modèles/Réunion.md")).toBe("# Réunion\n"));
    expect(disk.calls.watch).toBe(1);

    // another program edits the file: the watcher brings the text back into the note
    disk.outside.write("TolvarNotes/Modèles/Réunion.md", "# Réunion\nmodifiée dehors\n");
    await vi.waitFor(() => expect(store.getNoteContent(id)).toBe("# Réunion\nmodifiée dehors\n"));

    // once everything has settled, a change the watch missed: only the palette's command sees it
    await new Promise((ok) => setTimeout(ok, 1500));
    disk.outside.unannounced(() => disk.outside.write("TolvarNotes/Palette.md", "p"));
    syncMirrorNow();
    await vi.waitFor(() => expect(store.listNotes().map((n) => n.title)).toContain("Palette"), { timeout: 300 });
    expect(JSON.parse(localStorage.getItem("tolvar.mirror.synced")!)).toHaveProperty(["TolvarNotes/Palette.md"]);
  });
});
