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

// Local storage all but full, as tens of thousands of files' records leave it: the records must still be kept.
for (let room = 5_100_000; room > 0; room -= 16) {
  try {
    localStorage.setItem("filler", "x".repeat(room));
    break;
  } catch {
    // over the quota: a little less
  }
}

const store = await import("../store");
const { startMarkdownMirror } = await import("./index");
const { openRecordStorage } = await import("./recordStorage");
const { loadSyncedFiles } = await import("./records");

describe("the mirror in a desktop page whose local storage is full", () => {
  it("keeps the records of the files it wrote for the next session", async () => {
    startMarkdownMirror();
    await store.workspacePersistence.whenSynced;
    store.createNote({ title: "Compte rendu", content: "# Compte rendu\n" });
    await vi.waitFor(() => expect(disk.read("TolvarNotes/Compte rendu.md")).toBe("# Compte rendu\n"), { timeout: 10_000 });
    await vi.waitFor(
      async () => {
        // Read back as the next session would: a fresh opening of the same places.
        const next = openRecordStorage({ indexedDB: window.indexedDB, legacy: localStorage, onFailure: () => {} });
        await next.ready;
        expect(loadSyncedFiles(next).has("TolvarNotes/Compte rendu.md")).toBe(true);
      },
      { timeout: 10_000 },
    );
  });
});
