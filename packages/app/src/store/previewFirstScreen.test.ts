import { expect, test } from "vitest";
import { effectiveFolderParents } from "./folders";
import { encodeFirstScreen } from "./previewFirstScreen";
import { decodeRecordsPreview, encodeRecordsPreview } from "./recordsPreview";
import { byTitle, randomRecords } from "./testing/randomRecords";
import { seededRandom } from "../testing/seededRandom";

test.each([
  { notes: 20, budget: 256 * 1024 },
  { notes: 3_000, budget: 32 * 1024 },
  { notes: 3_000, budget: 4 * 1024 },
  { notes: 3_000, budget: 600 },
])("$notes notes within $budget characters: the whole records while they fit, else rows that stand alone", ({ notes: count, budget }) => {
  for (const seed of [1, 2, 3]) {
    const { notes, folders } = randomRecords(seededRandom(seed), count);
    const text = encodeFirstScreen(notes, folders, effectiveFolderParents(folders), budget, byTitle);
    expect(text.length).toBeLessThanOrEqual(budget);
    const whole = encodeRecordsPreview([...notes].sort(byTitle), folders); // stored by title
    if (whole.length <= budget) {
      expect(text).toBe(whole);
      continue;
    }
    const preview = decodeRecordsPreview(text)!;
    expect(preview.unlisted).toBeDefined();
    const kept = new Set(preview.folders.map((f) => f.id));
    // Stored where the sidebar shows them: a kept row's folder is kept, a folder's parent too.
    expect(preview.notes.filter((n) => n.folderId !== null && !kept.has(n.folderId))).toEqual([]);
    expect(preview.folders.filter((f) => f.parentId !== null && !kept.has(f.parentId))).toEqual([]);
    expect(preview.notes.length + preview.unlisted!.live + preview.unlisted!.archived).toBe(notes.length);
  }
});
