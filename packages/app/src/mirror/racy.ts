/**
 * When equal size and time prove a file unchanged. A file system keeps times to some grain: whole seconds on
 * many, 2 s on FAT and network shares. A save made in the same grain as the one a record was taken from, of
 * the same size, leaves both equal. Such a record proves nothing until the file has been seen with its time
 * at least one grain after that time: from then on a save gets a later time. Until then the file is read and
 * its text compared, once each pass.
 *
 * The grain is read from the time itself: one that is not a whole second comes from a file system keeping
 * finer times, whose stamps a later save does not share. Only elapsed time on the page's monotonic clock is
 * used, never the wall clock against the disk's: the moment the file was first seen with its size and time
 * is a moment the disk's clock had reached that time, and a read begun one grain after it is one the disk's
 * clock places past the grain.
 */
import type { MirrorFileRecord } from "./records";

/** The coarsest time grain of the file systems the folder may be on (FAT, network shares). */
export const timeGrainMs = 2000;

/** The grain a file's time may have been stamped to: whole seconds (or two), or finer. */
export function timeGrainOf(m: number): number {
  return m % 1000 === 0 ? timeGrainMs : 0;
}

/**
 * Monotonic time at which each record's file was first known to have the record's size and time. Kept in
 * memory only: records are replaced, never changed in place, so each object stands for one size and time.
 */
const firstSeen = new WeakMap<MirrorFileRecord, number>();

/** Equal size and time prove the file holds the record's text. */
export function sizeAndTimeProve(rec: MirrorFileRecord): boolean {
  return rec.u !== true && rec.s >= 0;
}

/** When the record's file was first seen as it describes it, if this session saw it. */
export function seenSince(rec: MirrorFileRecord | undefined, m: number, s: number): number | undefined {
  return rec && rec.m === m && rec.s === s ? firstSeen.get(rec) : undefined;
}

/** Whether this session already placed the record (it came from a read or write of this session). */
export function firstSeenKnown(rec: MirrorFileRecord): boolean {
  return firstSeen.has(rec);
}

/**
 * The record of a file seen with the record's size and time at `seenAt` and read (or written) from `readAt`
 * on: settled when the read began a grain or more after the sighting, else marked to be read again.
 */
export function sighted(rec: MirrorFileRecord, seenAt: number, readAt: number): MirrorFileRecord {
  const next: MirrorFileRecord = { ...rec };
  if (readAt - seenAt < timeGrainOf(rec.m)) next.u = true;
  else delete next.u;
  firstSeen.set(next, seenAt);
  return next;
}
