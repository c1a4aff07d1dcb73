import { expect, test } from "vitest";
import { effectiveFolderParents } from "../../store";
import { encodeFirstScreen } from "../../store/previewFirstScreen";
import { decodeRecordsPreview } from "../../store/recordsPreview";
import { byTitle, randomRecords } from "../../store/testing/randomRecords";
import { seededRandom } from "../../testing/seededRandom";
import { archivedCount, flattenTree, sidebarModel, withUnlisted, type SidebarModel } from "./tree";

/**
 * What a start's first screen lists, top to bottom, every folder closed: each section that shows, its rows and
 * their counts; then the counts the sidebar shows of the whole.
 */
function screen(model: SidebarModel) {
  const sections: Array<[string, string[]]> = [
    ["Épinglées", model.pinned.map((n) => n.title)],
    ["Favoris", model.favorites.map((n) => n.title)],
    ["Notes", flattenTree(model, () => false).map((r) => (r.kind === "folder" ? `${r.folder.name} (${r.count})` : r.note.title))],
  ];
  return {
    rows: sections.flatMap(([title, rows]) => (rows.length > 0 || title === "Notes" ? [`§ ${title}`, ...rows] : [])),
    archived: archivedCount(model),
    live: model.liveCount,
  };
}

/** A window's first screen holds about this many rows. */
const screenRows = 40;

test.each([
  { budget: 4 * 1024, flagged: "many pinned and favourite notes", rates: { pinned: 0.02, favorite: 0.03 } },
  { budget: 32 * 1024, flagged: "many pinned and favourite notes", rates: { pinned: 0.02, favorite: 0.03 } },
  { budget: 4 * 1024, flagged: "a few pinned and favourite notes", rates: { pinned: 0.001, favorite: 0.002 } },
  { budget: 32 * 1024, flagged: "a few pinned and favourite notes", rates: { pinned: 0.001, favorite: 0.002 } },
])("past a budget of $budget characters, with $flagged, a preview draws the loaded workspace's first screen", ({ budget, rates }) => {
  for (const seed of [4, 5, 6, 7]) {
    const { notes, folders } = randomRecords(seededRandom(seed), 3_000, rates);
    // The loaded workspace lists its notes as the preview does: by title.
    const full = screen(sidebarModel([...notes].sort(byTitle), folders));
    const preview = decodeRecordsPreview(encodeFirstScreen(notes, folders, effectiveFolderParents(folders), budget, byTitle))!;
    const shown = screen(withUnlisted(sidebarModel(preview.notes, preview.folders), preview.unlisted));
    expect({ archived: shown.archived, live: shown.live }).toEqual({ archived: full.archived, live: full.live });
    expect(shown.rows.slice(0, screenRows)).toEqual(full.rows.slice(0, screenRows));
  }
});
