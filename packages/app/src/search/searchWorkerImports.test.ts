import { expect, test, vi } from "vitest";

// The word index runs in a worker of its own. Loading the workspace document there would open a second copy
// of the user's stored workspace (read in full, merged and written back by its persistence) beside the page's.
vi.mock("../store/workspaceDoc", () => {
  throw new Error("the word index loaded the workspace document");
});

test("the word index's modules load without the workspace store", async () => {
  const { NoteSearchIndex } = await import("./noteIndex");
  const index = new NoteSearchIndex();
  index.upsert({ id: "a", title: "Essai", updatedAt: 0 }, "---\nstatut: brouillon\n---\nun mot #rare");
  expect(index.search("mot").map((row) => row.note.id)).toEqual(["a"]);
  expect(index.tagNames()).toEqual(["rare"]);
});
