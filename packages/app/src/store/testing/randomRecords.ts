import type { FolderRecord, NoteRecord } from "../records";

/**
 * The records of `notes` notes over nested folders, some parents missing or in a cycle, every flag mixed, drawn
 * from `rand` (a seeded stream), in no order.
 */
export function randomRecords(
  rand: () => number,
  notes: number,
  { folderCount = 24, pinned = 0.02, favorite = 0.03 } = {},
): { notes: NoteRecord[]; folders: FolderRecord[] } {
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const words = ["Plan", "réunion", "Été", "budget", "zèbre", "Œuvre", "notes", "a", "Écrit", "projet"];
  const folders: FolderRecord[] = [];
  for (let i = 0; i < folderCount; i++) {
    const parentId = rand() < 0.4 || folders.length === 0 ? null : rand() < 0.1 ? "absent" : pick(folders).id;
    folders.push({ id: `f${i}`, name: `${pick(words)} ${i}`, parentId });
  }
  if (folders.length > 2) folders[0].parentId = folders[1].id; // with f1 → f0 or f1 at the root: a cycle, or a chain
  const list = Array.from({ length: notes }, (_, i): NoteRecord => {
    const r = rand();
    return {
      id: `n${i}-${Math.floor(rand() * 1e9).toString(36)}`,
      title: `${pick(words)} ${pick(words)} ${i}`,
      folderId: r < 0.5 ? null : r < 0.55 ? "absent" : pick(folders).id,
      pinned: rand() < pinned,
      favorite: rand() < favorite,
      archived: rand() < 0.05,
      createdAt: 1,
      updatedAt: 2,
      ...(rand() < 0.1 ? { icon: "🌱" } : {}),
    };
  });
  return { notes: list, folders };
}

const collator = new Intl.Collator("fr");
/** The order the sidebar's preview lists notes in. */
export const byTitle = (a: NoteRecord, b: NoteRecord) => collator.compare(a.title, b.title);
