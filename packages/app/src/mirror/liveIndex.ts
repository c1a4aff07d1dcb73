/**
 * The live notes by the key of their path (a name two notes share goes to the oldest), and the notes left
 * without a file by that. Kept in the memo at the records version it was built for.
 */
import { sliceBudgetMs, yieldToPage, type SliceOptions } from "../store/slices";
import { holdsBefore } from "./holders";
import { mirrorNotePath } from "./naming";
import type { LiveIndex, MirrorMemo, SharedNames } from "./passMemo";
import type { MirrorNote, MirrorStore } from "./storeApi";

/**
 * Builds the index, giving the page its turn whenever the work has taken a slice's time: at thousands of notes
 * the paths and their keys take longer than a task may. What changes meanwhile is what could change right
 * after an index built at once, which every later step checks as it acts (a note archived or retitled since
 * is written, removed or read by its state then); such an index is only not kept for the next pass.
 */
export async function buildLiveIndex(
  store: MirrorStore,
  key: (path: string) => string,
  fold: boolean,
  memo: MirrorMemo | undefined,
  slices: SliceOptions = {},
): Promise<{ index: LiveIndex; shared: SharedNames }> {
  if (memo?.index && memo.index.version === memo.recordsVersion && memo.index.fold === fold) {
    return { index: memo.index.live, shared: memo.index.shared };
  }
  const now = slices.now ?? (() => performance.now());
  const budget = slices.budgetMs ?? sliceBudgetMs;
  const pause = slices.pause ?? yieldToPage;
  const version = memo?.recordsVersion;
  const crumbs = new Map<string | null, string[]>();
  const crumb = (id: string | null) => {
    let c = crumbs.get(id);
    if (!c) crumbs.set(id, (c = store.folderBreadcrumb(id)));
    return c;
  };
  const index: LiveIndex = new Map();
  const all: { note: MirrorNote; path: string; k: string }[] = [];
  let sliceStart = now();
  // Each record is read in the slice that indexes it: reading thousands up front would take a task's time alone.
  const ids = store.noteIds?.();
  for (const item of ids ?? store.listNotes()) {
    if (now() - sliceStart >= budget) {
      await pause();
      // A folder renamed meanwhile changes the paths below it: breadcrumbs are taken afresh.
      crumbs.clear();
      sliceStart = now();
    }
    const note = typeof item === "string" ? store.getNote(item) : item;
    if (!note || note.archived) continue; // deleted meanwhile, or no file of its own
    const path = mirrorNotePath(note, crumb);
    const k = key(path);
    all.push({ note, path, k });
    const held = index.get(k);
    if (!held || holdsBefore(note, held.note)) index.set(k, { note, path });
  }
  const shared: SharedNames = [];
  for (const { note, path, k } of all) {
    const holder = index.get(k)!.note;
    if (holder.id !== note.id) shared.push({ note, path, holder });
  }
  // Built across a change to the records or folders: right for this pass's checks, not for the next pass.
  if (memo && version !== undefined && memo.recordsVersion === version) memo.index = { version, fold, live: index, shared };
  return { index, shared };
}
