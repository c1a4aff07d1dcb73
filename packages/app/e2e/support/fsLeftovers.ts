import { randomBytes } from "node:crypto";
import { link, lstat, readdir, unlink } from "node:fs/promises";
import { join } from "node:path";

/**
 * The hidden names the desktop host gives a file for a moment (a temporary file being written, a file a
 * removal set aside), the sweep that puts right what a crash left of them, and the rename that never takes
 * a name in use: the emulated host's files look, and are recovered, exactly as the real host's are.
 */

const maxNameBytes = 255;
const bytes = (s: string) => Buffer.byteLength(s);
const hex = (digits: number) => randomBytes(digits / 2).toString("hex");

/**
 * ".<name><mark><8 hex>" when it fits in a directory entry, else ".tolvar-<16 hex><bounded>": every form carries
 * the program's mark, so other programs' ".<name>.tmp-<hex>" files are never taken for leftovers.
 */
function hidden(name: string, mark: string, bounded: string): string {
  const named = `.${name}${mark}${hex(8)}`;
  return bytes(named) <= maxNameBytes ? named : `.tolvar-${hex(16)}${bounded}`;
}

export const tempName = (name: string) => hidden(name, ".tolvar-tmp-", ".tmp");
export const asideName = (name: string) => hidden(name, ".tolvar-rm-", ".rm");

export type Leftover = { kind: "temp" } | { kind: "aside"; original: string } | { kind: "unnamed"; digits: string };

/** What a name says it is; null for every other name (a user's own hidden files among them). */
export function classifyLeftover(name: string): Leftover | null {
  const unnamed = /^\.tolvar-([0-9a-f]{16})\.(tmp|rm)$/.exec(name);
  if (unnamed) return unnamed[2] === "tmp" ? { kind: "temp" } : { kind: "unnamed", digits: unnamed[1] };
  const named = /^\.(.+)\.tolvar-(tmp|rm)-[0-9a-f]{8}$/s.exec(name);
  if (!named || named[1] === "." || named[1] === "..") return null;
  return named[2] === "tmp" ? { kind: "temp" } : { kind: "aside", original: named[1] };
}

/** `text` cut to at most `max` UTF-8 bytes, never inside a character. */
function cutUtf8(text: string, max: number): string {
  let out = "";
  for (const ch of text) {
    if (bytes(out + ch) > max) break;
    out += ch;
  }
  return out;
}

/** The visible names a recovered file may take, attempt 1, 2, ..., each within a directory entry's bytes. */
export function recoveredName(leftover: Exclude<Leftover, { kind: "temp" }>, attempt: number): string {
  let stem: string;
  let ext: string;
  let mark: string;
  if (leftover.kind === "unnamed") {
    stem = `Fichier récupéré ${leftover.digits}`;
    ext = ".md";
    mark = attempt > 1 ? ` (${attempt})` : "";
  } else {
    const name = leftover.original;
    const dot = name.lastIndexOf(".");
    // An "extension" too long to keep beside the mark is part of the stem, shortened with it.
    const hasExt = dot > 0 && bytes(name.slice(dot)) + 32 <= maxNameBytes;
    stem = hasExt ? name.slice(0, dot) : name;
    ext = hasExt ? name.slice(dot) : "";
    mark = attempt > 1 ? ` (récupéré ${attempt})` : " (récupéré)";
  }
  return cutUtf8(stem, maxNameBytes - Math.min(maxNameBytes, bytes(mark) + bytes(ext))) + mark + ext;
}

const code = (e: unknown) => (e as NodeJS.ErrnoException).code;

/** Gives `from` the name `to` only while no entry has it (a hard link is refused atomically): false when taken. */
export async function renameNoReplace(from: string, to: string): Promise<boolean> {
  try {
    await link(from, to);
  } catch (e) {
    if (code(e) === "EEXIST") return false;
    throw e;
  }
  await unlink(from);
  return true;
}

/** Moves `from` to the first free recovered name beside it; the name taken, or null when none could be. */
async function keepVisible(dir: string, from: string, leftover: Exclude<Leftover, { kind: "temp" }>): Promise<string | null> {
  for (let attempt = 1; attempt <= 1000; attempt++) {
    const visible = recoveredName(leftover, attempt);
    try {
      if (await renameNoReplace(from, join(dir, visible))) return visible;
    } catch {
      return null;
    }
  }
  return null;
}

export interface SweepAnswer {
  removed: string[];
  restored: string[];
  kept: string[];
}

/**
 * Below `real` at any depth, never through a link, in name order: half-written temporary files removed, set
 * aside files back under their own name, or beside it when that is taken (or unknown). Paths in the answer
 * are `shown` followed by the path below it.
 */
export async function sweepLeftovers(real: string, shown: string, answer: SweepAnswer = { removed: [], restored: [], kept: [] }): Promise<SweepAnswer> {
  const names = (await readdir(real)).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  for (const name of names) {
    const path = join(real, name);
    const st = await lstat(path).catch(() => null);
    if (!st) continue;
    if (st.isDirectory()) {
      await sweepLeftovers(path, `${shown}/${name}`, answer).catch(() => undefined);
      continue;
    }
    const leftover = st.isFile() ? classifyLeftover(name) : null;
    if (!leftover) continue;
    if (leftover.kind === "temp") {
      if (await unlink(path).then(() => true, () => false)) answer.removed.push(`${shown}/${name}`);
      continue;
    }
    if (leftover.kind === "aside") {
      const back = await renameNoReplace(path, join(real, leftover.original)).catch(() => null);
      if (back === null) continue;
      if (back) {
        answer.restored.push(`${shown}/${leftover.original}`);
        continue;
      }
    }
    const visible = await keepVisible(real, path, leftover);
    if (visible !== null) answer.kept.push(`${shown}/${visible}`);
  }
  return answer;
}

/** Puts a file set aside back under its name, or beside it when a new file took the name meanwhile. */
export async function putBack(dir: string, aside: string, name: string): Promise<void> {
  if (await renameNoReplace(join(dir, aside), join(dir, name))) return;
  await keepVisible(dir, join(dir, aside), { kind: "aside", original: name });
}
