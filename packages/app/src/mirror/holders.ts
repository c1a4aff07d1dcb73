/**
 * Which live note holds a file name that several notes map to. The note whose file it already is keeps it
 * (its record names it): a note retitled or moved onto a taken name must not take over another note's file,
 * nor the outside edits made to it. A name no record settles goes to the oldest note, the same on every pass
 * and device.
 */
import type { LiveIndex, SharedNames } from "./passMemo";
import type { MirrorFileRecord } from "./records";
import type { MirrorNote } from "./storeApi";

export function holdsBefore(a: MirrorNote, b: MirrorNote): boolean {
  return a.createdAt !== b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
}

/**
 * The index with each shared name given to the note its record names, when that note is one of those
 * mapping there; the notes left without a file follow. Answers the inputs themselves when nothing moves.
 */
export function preferRecordedHolders(
  live: { index: LiveIndex; shared: SharedNames },
  records: ReadonlyMap<string, MirrorFileRecord>,
  key: (path: string) => string,
): { index: LiveIndex; shared: SharedNames } {
  if (live.shared.length === 0) return live;
  // Every note mapping to each shared name, the current holder first.
  const byKey = new Map<string, { note: MirrorNote; path: string }[]>();
  for (const { note, path } of live.shared) {
    const k = key(path);
    let candidates = byKey.get(k);
    if (!candidates) byKey.set(k, (candidates = [live.index.get(k)!]));
    candidates.push({ note, path });
  }
  let index: LiveIndex | null = null;
  const shared: SharedNames = [];
  for (const [k, candidates] of byKey) {
    const recorded = records.get(k)?.n;
    const chosen = candidates.find((c) => c.note.id === recorded) ?? candidates[0];
    if (chosen !== candidates[0]) (index ??= new Map(live.index)).set(k, chosen);
    for (const c of candidates) if (c !== chosen) shared.push({ note: c.note, path: c.path, holder: chosen.note });
  }
  return index ? { index, shared } : live;
}

/**
 * Notes left without a file of their own by a taken name keep the file their record says is theirs, when the
 * walk found it and no note maps there: a file that came in under a name its title cleans up into another
 * note's ("Tiret\x.md" beside "Tiret-x.md"), or the old file of a note retitled onto a taken title. Removing
 * it would leave its text with no file at all, and another program's copy with it. The note goes on being
 * mirrored there (read and written) until its own name is free.
 */
export function keepOwnFiles(
  live: { index: LiveIndex; shared: SharedNames },
  records: ReadonlyMap<string, MirrorFileRecord>,
  found: ReadonlyMap<string, { path: string }>,
): { index: LiveIndex; shared: SharedNames } {
  if (live.shared.length === 0) return live;
  const waiting = new Map(live.shared.map(({ note }) => [note.id, note]));
  let index: LiveIndex | null = null;
  for (const [k, record] of records) {
    const note = record.n === undefined ? undefined : waiting.get(record.n);
    const file = found.get(k);
    if (!note || !file || live.index.has(k)) continue;
    (index ??= new Map(live.index)).set(k, { note, path: file.path });
    waiting.delete(note.id);
  }
  return index ? { index, shared: live.shared } : live;
}
