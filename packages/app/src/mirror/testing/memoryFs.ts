import type {
  MirrorDirEntry,
  MirrorFileExpectation,
  MirrorFs,
  MirrorLeftoverSweep,
  MirrorStat,
  MirrorWatchEvent,
  MirrorWriteExpectation,
  MirrorWriteResult,
} from "../fsApi";
import { contentHash } from "../naming";
import { allFsOps, FailurePlan, type FsOp } from "./failures";
import { sweepPlan } from "./leftovers";

export type { FsOp } from "./failures";

/**
 * An in-memory disk with the bridge fs module's API, for tests and benchmarks: case-sensitive or folding,
 * symlinks, files that aren't valid UTF-8, injected failures, a count of every call, and "outside" helpers
 * that change the disk the way another program would (uncounted, and announced to watchers).
 */
type Node =
  | { kind: "dir"; name: string; children: Map<string, Node> }
  | { kind: "file"; name: string; bytes: Uint8Array; mtime: number; validUtf8: boolean }
  | { kind: "link"; name: string; target: string };

export interface MemoryFsOptions {
  /** the file system folds case in names (like the default setups of Windows and macOS) */
  foldCase?: boolean;
  /** the only tree calls may touch, like the plug-in's scope */
  scope?: string;
  /** listings carry each entry's size and modification time, as the host's do (default true) */
  listingStats?: boolean;
  /** times are kept to this grain (ms), as on file systems with whole-second (or FAT's 2 s) times */
  timeGrainMs?: number;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

export class MemoryFs implements MirrorFs {
  readonly calls: Record<FsOp, number> = MemoryFs.zeroCounts();
  /** paths written by write_text_file / write_file, in order, since the last resetCalls() */
  readonly written: string[] = [];
  readonly removed: string[] = [];
  private root: Node = { kind: "dir", name: "", children: new Map() };
  private clock = 1_700_000_000_000;
  private readonly failures = new FailurePlan();
  /**
   * Runs before every call reaches the disk (and before each file of a batch write): what another program
   * does at that very moment. Its changes are not counted as calls.
   */
  beforeCall: ((op: FsOp, path: string) => void) | null = null;
  private watchers = new Set<{ base: string; cb: (ev: MirrorWatchEvent) => void }>();
  private readonly foldCase: boolean;
  private readonly scope: string;
  private readonly listingStats: boolean;
  private readonly timeGrainMs: number;

  constructor(options: MemoryFsOptions = {}) {
    this.timeGrainMs = options.timeGrainMs ?? 1;
    this.foldCase = options.foldCase ?? false;
    this.scope = options.scope ?? "TolvarNotes";
    this.listingStats = options.listingStats ?? true;
  }

  private static zeroCounts(): Record<FsOp, number> {
    return Object.fromEntries(allFsOps.map((op) => [op, 0])) as Record<FsOp, number>;
  }

  resetCalls(): void {
    Object.assign(this.calls, MemoryFs.zeroCounts());
    this.written.length = 0;
    this.removed.length = 0;
  }

  totalCalls(): number {
    return Object.values(this.calls).reduce((a, b) => a + b, 0);
  }

  /** Makes the next `times` calls of `op` on matching paths reject with `error`. */
  fail(op: FsOp | "*", path: string | RegExp | ((p: string) => boolean), error = "injected failure", times = Infinity): void {
    this.failures.fail(op, path, error, times);
  }

  /** A read-only folder (see FailurePlan.readOnly); answers the call that makes it writable again. */
  readOnly(dir: string): () => void {
    return this.failures.readOnly(dir);
  }

  clearFailures(): void {
    this.failures.clear();
  }

  // ---- the API ----

  async exists(path: string): Promise<boolean> {
    this.enter("exists", path);
    return this.lookup(path, false) !== null;
  }

  async mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
    this.enter("mkdir", path);
    this.makeDir(path, options.recursive ?? false);
  }

  async readDir(path: string): Promise<MirrorDirEntry[]> {
    this.enter("readDir", path);
    const node = this.lookup(path, false);
    if (!node) throw `No such file or directory: ${path}`;
    if (node.kind !== "dir") throw `Not a directory: ${path}`;
    return [...node.children.values()].map((c) => {
      const entry: MirrorDirEntry = {
        name: c.name,
        isDirectory: c.kind === "dir",
        isFile: c.kind === "file",
        isSymlink: c.kind === "link",
      };
      // Like the host: the entry itself, a link described as a link and not as what it names.
      if (this.listingStats) Object.assign(entry, this.describe(c));
      return entry;
    });
  }

  async stat(path: string): Promise<MirrorStat> {
    this.enter("stat", path);
    const node = this.lookup(path, true);
    if (!node) throw `No such file or directory: ${path}`;
    return { isFile: node.kind === "file", isDirectory: node.kind === "dir", isSymlink: false, ...this.describe(node) };
  }

  private describe(node: Node): { size: number; mtime: number | null } {
    if (node.kind === "file") return { size: node.bytes.length, mtime: node.mtime };
    if (node.kind === "link") return { size: encoder.encode(node.target).length, mtime: null };
    return { size: 4096, mtime: null };
  }

  async readTextFile(path: string): Promise<string> {
    this.enter("readTextFile", path);
    const node = this.lookup(path, true);
    if (!node || node.kind !== "file") throw `No such file: ${path}`;
    if (!node.validUtf8) throw `stream did not contain valid UTF-8: ${path}`;
    return decoder.decode(node.bytes);
  }

  async writeTextFile(path: string, text: string): Promise<void> {
    this.enter("writeTextFile", path);
    this.putFile(path, encoder.encode(text), true);
    this.written.push(path);
  }

  async writeTextFiles(files: { path: string; text: string; expect?: MirrorWriteExpectation }[]): Promise<MirrorWriteResult[]> {
    this.calls.writeTextFiles++;
    const out: MirrorWriteResult[] = [];
    // Like the host: one file after the other, each guard tested as that file takes its name.
    for (const { path, text, expect } of files) {
      try {
        this.enter("writeTextFiles", path, false);
        const existing = this.lookup(path, false);
        if (expect && "absent" in expect) {
          if (existing) {
            out.push({ status: "exists" });
            continue;
          }
        } else if (expect) {
          if (!this.isAsExpected(existing, expect)) {
            out.push({ status: "changed" });
            continue;
          }
        }
        const bytes = encoder.encode(text);
        const mtime = this.putFile(path, bytes, true);
        this.written.push(path);
        out.push({ status: "written", size: bytes.length, mtime });
      } catch (e) {
        out.push({ status: "failed", error: String(e) });
      }
    }
    return out;
  }

  async removeIfUnchanged(path: string, expected: MirrorFileExpectation): Promise<"removed" | "changed" | "absent"> {
    this.enter("removeIfUnchanged", path);
    const node = this.lookup(path, false);
    if (!node) return "absent";
    if (!this.isAsExpected(node, expected)) return "changed";
    this.removeNode(path, false);
    this.removed.push(path);
    return "removed";
  }

  /** Like the host: a regular file of that size and time, and of that text when a hash is given. */
  private isAsExpected(node: Node | null, expected: MirrorFileExpectation): boolean {
    if (!node || node.kind !== "file" || node.bytes.length !== expected.size || node.mtime !== expected.mtime) return false;
    if (expected.hash === undefined) return true;
    return node.validUtf8 && contentHash(decoder.decode(node.bytes)) === expected.hash;
  }

  async writeFile(path: string, bytes: Uint8Array): Promise<void> {
    this.enter("writeFile", path);
    this.putFile(path, bytes, true);
    this.written.push(path);
  }

  async writeFileIfAbsent(path: string, bytes: Uint8Array): Promise<MirrorWriteResult> {
    this.enter("writeFileIfAbsent", path);
    // Tested as the file takes its name, like the host's no-replace rename: nothing in between.
    if (this.lookup(path, false)) return { status: "exists" };
    const mtime = this.putFile(path, bytes, true);
    this.written.push(path);
    return { status: "written", size: bytes.length, mtime };
  }

  async sweepLeftovers(path: string): Promise<MirrorLeftoverSweep> {
    this.enter("sweepLeftovers", path);
    const node = this.lookup(path, false);
    if (!node || node.kind !== "dir") throw `No such file or directory: ${path}`;
    const done: MirrorLeftoverSweep = { removed: [], restored: [], kept: [] };
    for (const step of sweepPlan(this.listFiles(path), (p) => this.lookup(p, false) !== null)) {
      if (step.to === null) {
        this.removeNode(step.from, false);
        done.removed.push(step.from);
      } else {
        this.outside.rename(step.from, step.to);
        (step.restored ? done.restored : done.kept).push(step.to);
      }
    }
    return done;
  }

  async remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
    this.enter("remove", path);
    this.removeNode(path, options.recursive ?? false);
    this.removed.push(path);
  }

  async watch(path: string, cb: (ev: MirrorWatchEvent) => void, _options?: { recursive?: boolean }): Promise<() => void> {
    this.enter("watch", path);
    const entry = { base: path, cb };
    this.watchers.add(entry);
    return () => this.watchers.delete(entry);
  }

  // ---- what another program does (not counted) ----

  private muted = false;

  outside = {
    /** Runs `change` without telling the watchers (a change the watch missed). */
    unannounced: (change: () => void) => {
      this.muted = true;
      try {
        change();
      } finally {
        this.muted = false;
      }
    },
    write: (path: string, text: string) => void this.putFile(path, encoder.encode(text), true, true),
    /**
     * Rewrites a file in place keeping its modification time: a save within the clock's resolution, which
     * only its text tells apart (of the same size, neither size nor time does).
     */
    writeInSameTick: (path: string, text: string) => {
      const node = this.lookup(path, false);
      if (!node || node.kind !== "file") throw new Error(`no file ${path}`);
      node.bytes = encoder.encode(text);
      node.validUtf8 = true;
      this.notify(path);
    },
    /** Sets a file's modification time, as `touch -r`, `cp -p` and `rsync -t` do after writing it. */
    setTime: (path: string, mtime: number) => {
      const node = this.lookup(path, false);
      if (!node || node.kind !== "file") throw new Error(`no file ${path}`);
      node.mtime = mtime;
    },
    /** The modification time of a file; null when absent. */
    timeOf: (path: string): number | null => {
      const node = this.lookup(path, false);
      return node && node.kind === "file" ? node.mtime : null;
    },
    writeBytes: (path: string, bytes: Uint8Array, validUtf8 = false) => void this.putFile(path, bytes, validUtf8, true),
    mkdir: (path: string) => this.makeDir(path, true),
    remove: (path: string) => this.removeNode(path, true),
    symlink: (path: string, target: string) => {
      const { parent, name } = this.parentOf(path, true);
      parent.children.set(this.fold(name), { kind: "link", name, target });
      this.notify(path);
    },
    /** Renames a directory or file (the new name may differ in case only). */
    rename: (from: string, to: string) => {
      const node = this.lookup(from, false);
      if (!node) throw new Error(`no ${from}`);
      this.removeNode(from, true);
      const { parent, name } = this.parentOf(to, true);
      node.name = name;
      parent.children.set(this.fold(name), node);
      this.notify(to);
    },
  };

  /** Reads a file's text directly; null when absent. */
  read(path: string): string | null {
    const node = this.lookup(path, true);
    return node && node.kind === "file" ? new TextDecoder().decode(node.bytes) : null;
  }

  has(path: string): boolean {
    return this.lookup(path, false) !== null;
  }

  /** Every file path under `base`, with the names as stored, sorted. */
  listFiles(base = this.scope): string[] {
    const out: string[] = [];
    const visit = (node: Node, path: string) => {
      if (node.kind === "dir") for (const c of node.children.values()) visit(c, `${path}/${c.name}`);
      else out.push(path);
    };
    const start = this.lookup(base, false);
    if (start) visit(start, base);
    return out.sort();
  }

  // ---- internals ----

  private enter(op: FsOp, path: string, count = true): void {
    if (count) this.calls[op]++;
    if (this.beforeCall) {
      const hook = this.beforeCall;
      this.beforeCall = null; // what the hook does itself is the other program's, not a call to hook again
      try {
        hook(op, path);
      } finally {
        this.beforeCall = hook;
      }
    }
    if (!this.inScope(path)) throw `forbidden path: ${path}`;
    this.failures.check(op, path);
  }

  private inScope(path: string): boolean {
    const parts = path.split("/");
    if (parts.some((p) => p === ".." || p === "." || p === "")) return false;
    return parts[0] === this.scope;
  }

  private fold(name: string): string {
    return this.foldCase ? name.toLowerCase() : name;
  }

  private lookup(path: string, followLinks: boolean, depth = 0): Node | null {
    let node: Node = this.root;
    for (const part of path.split("/")) {
      if (node.kind === "link") {
        if (depth > 8) return null;
        const target = this.lookup(node.target, true, depth + 1);
        if (!target) return null;
        node = target;
      }
      if (node.kind !== "dir") return null;
      const next = node.children.get(this.fold(part));
      if (!next) return null;
      node = next;
    }
    if (followLinks && node.kind === "link") return depth > 8 ? null : this.lookup(node.target, true, depth + 1);
    return node;
  }

  private parentOf(path: string, create: boolean): { parent: Extract<Node, { kind: "dir" }>; name: string } {
    const parts = path.split("/");
    const name = parts.pop()!;
    const parentPath = parts.join("/");
    if (create && parentPath) this.makeDir(parentPath, true);
    const parent = parentPath ? this.lookup(parentPath, false) : this.root;
    if (!parent || parent.kind !== "dir") throw `No such file or directory: ${parentPath}`;
    return { parent, name };
  }

  private makeDir(path: string, recursive: boolean): void {
    let node = this.root as Extract<Node, { kind: "dir" }>;
    const parts = path.split("/");
    parts.forEach((part, i) => {
      const existing = node.children.get(this.fold(part));
      if (existing) {
        if (existing.kind !== "dir") throw `File exists: ${parts.slice(0, i + 1).join("/")}`;
        node = existing;
        return;
      }
      if (!recursive && i < parts.length - 1) throw `No such file or directory: ${path}`;
      const dir: Node = { kind: "dir", name: part, children: new Map() };
      node.children.set(this.fold(part), dir);
      node = dir;
      this.notify(parts.slice(0, i + 1).join("/"));
    });
  }

  private putFile(path: string, bytes: Uint8Array, validUtf8: boolean, createDirs = false): number {
    const { parent, name } = this.parentOf(path, createDirs);
    const existing = parent.children.get(this.fold(name));
    if (existing && existing.kind === "dir") throw `Is a directory: ${path}`;
    this.clock += 7;
    const mtime = this.clock - (this.clock % this.timeGrainMs);
    // An atomic replace: the name keeps its stored spelling when the disk folds case.
    const storedName = existing ? existing.name : name;
    parent.children.set(this.fold(name), { kind: "file", name: storedName, bytes, mtime, validUtf8 });
    this.notify(path);
    return mtime;
  }

  private removeNode(path: string, recursive: boolean): void {
    const { parent, name } = this.parentOf(path, false);
    const node = parent.children.get(this.fold(name));
    if (!node) throw `No such file or directory: ${path}`;
    if (node.kind === "dir" && node.children.size > 0 && !recursive) throw `Directory not empty: ${path}`;
    parent.children.delete(this.fold(name));
    this.notify(path);
  }

  private notify(path: string): void {
    if (this.muted) return;
    for (const w of this.watchers) {
      if (path === w.base || path.startsWith(w.base + "/")) w.cb({ kind: "any", paths: [path] });
    }
  }
}

/** The disk in the shape of the bridge's fs module, for page tests that mock that module with it. */
export function asFsModule(disk: MemoryFs): MirrorFs {
  return {
    exists: disk.exists.bind(disk),
    mkdir: disk.mkdir.bind(disk),
    readDir: disk.readDir.bind(disk),
    stat: disk.stat.bind(disk),
    readTextFile: disk.readTextFile.bind(disk),
    writeTextFile: disk.writeTextFile.bind(disk),
    writeTextFiles: disk.writeTextFiles.bind(disk),
    writeFile: disk.writeFile.bind(disk),
    writeFileIfAbsent: disk.writeFileIfAbsent.bind(disk),
    sweepLeftovers: disk.sweepLeftovers.bind(disk),
    removeIfUnchanged: disk.removeIfUnchanged.bind(disk),
    remove: disk.remove.bind(disk),
    watch: disk.watch.bind(disk),
  };
}
