/** The disk as a pass reads it: reads a few ahead, listings forgotten around every change. */
import type { MirrorFs } from "./fsApi";
import type { Listings } from "./walk";

const readsAhead = 16;

/** A file's text with the moment (monotonic) its read was asked for, or the failure. */
export type ReadAheadResult = { text: string; at: number } | { failed: unknown };

/**
 * Reads the given files, in that order, a few ahead of the caller: through the host every read is a round
 * trip, and a folder of new notes would otherwise wait for them one by one. A failed read answers no text.
 */
export function readAhead(
  fs: MirrorFs,
  paths: string[],
  clock: () => number = () => performance.now(),
): (path: string) => Promise<ReadAheadResult> {
  const pending = new Map<string, Promise<ReadAheadResult>>();
  const read = (path: string): Promise<ReadAheadResult> => {
    const at = clock();
    return fs.readTextFile(path).then(
      (text) => ({ text, at }),
      (failed: unknown) => ({ failed }),
    );
  };
  let next = 0;
  const pump = () => {
    while (next < paths.length && pending.size < readsAhead) {
      const path = paths[next++];
      pending.set(path, read(path));
    }
  };
  return async (path) => {
    pump();
    const got = pending.get(path);
    if (!got) return read(path);
    const result = await got;
    pending.delete(path);
    pump();
    return result;
  };
}

/** The disk as the pass uses it: a call that may change a path makes the listings around it stale. */
export function forgettingListings(fs: MirrorFs, listings: Listings): MirrorFs {
  const changing =
    <A extends [string, ...unknown[]], R>(call: (...args: A) => Promise<R>) =>
    (...args: A): Promise<R> => {
      listings.forget(args[0]);
      return call(...args);
    };
  return {
    exists: (path) => fs.exists(path),
    readDir: (path) => fs.readDir(path),
    stat: (path) => fs.stat(path),
    readTextFile: (path) => fs.readTextFile(path),
    watch: (path, cb, options) => fs.watch(path, cb, options),
    mkdir: changing((path: string, options?: { recursive?: boolean }) => fs.mkdir(path, options)),
    writeTextFile: changing((path: string, text: string) => fs.writeTextFile(path, text)),
    writeTextFiles: (files) => {
      for (const f of files) listings.forget(f.path);
      return fs.writeTextFiles(files);
    },
    writeFile: changing((path: string, bytes: Uint8Array) => fs.writeFile(path, bytes)),
    writeFileIfAbsent: changing((path: string, bytes: Uint8Array) => fs.writeFileIfAbsent(path, bytes)),
    sweepLeftovers: changing((path: string) => fs.sweepLeftovers(path)),
    removeIfUnchanged: changing((path: string, expected: { size: number; mtime: number }) => fs.removeIfUnchanged(path, expected)),
    remove: changing((path: string, options?: { recursive?: boolean }) => fs.remove(path, options)),
  };
}

