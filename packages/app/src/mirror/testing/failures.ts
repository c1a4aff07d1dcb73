import type { MirrorFs } from "../fsApi";

export type FsOp = keyof MirrorFs;

export const allFsOps: FsOp[] = [
  "exists", "mkdir", "readDir", "stat", "readTextFile", "writeTextFile", "writeTextFiles", "writeFile",
  "writeFileIfAbsent", "sweepLeftovers", "removeIfUnchanged", "remove", "watch",
];

type Failure = { ops: FsOp[] | "*"; match: (path: string) => boolean; error: (op: FsOp, path: string) => string; times: number };

/** The Documents folder the in-memory disk's paths are relative to, as the host would spell it in messages. */
export const homeFolder = "/home/camille/Documents";

const changingOps: FsOp[] = ["mkdir", "writeTextFile", "writeTextFiles", "writeFile", "writeFileIfAbsent", "removeIfUnchanged", "remove"];

/** The host's text for a refused change: what it tried, the absolute path, why. */
function refused(op: FsOp, path: string): string {
  const action = op.startsWith("remove") ? "Suppression impossible de" : op === "mkdir" ? "Création impossible du dossier" : "Écriture impossible de";
  return `${action} « ${homeFolder}/${path} » : permission refusée`;
}

/** Failures injected into the in-memory disk's calls. */
export class FailurePlan {
  private failures: Failure[] = [];

  /** Makes the next `times` calls of `op` on matching paths reject with `error`. */
  fail(op: FsOp | "*", path: string | RegExp | ((p: string) => boolean), error = "injected failure", times = Infinity): void {
    const match =
      typeof path === "string" ? (p: string) => p === path : path instanceof RegExp ? (p: string) => path.test(p) : path;
    this.failures.push({ ops: op === "*" ? "*" : [op], match, error: () => error, times });
  }

  /**
   * A read-only folder, like a locked or immutable one: every call that would create, replace or remove an
   * entry directly in it fails with the host's message. Answers the call that makes it writable again.
   */
  readOnly(dir: string): () => void {
    const failure: Failure = { ops: changingOps, match: (p) => p.slice(0, p.lastIndexOf("/")) === dir, error: refused, times: Infinity };
    this.failures.push(failure);
    return () => void (this.failures = this.failures.filter((f) => f !== failure));
  }

  clear(): void {
    this.failures = [];
  }

  /** Throws the first injected failure that applies to this call. */
  check(op: FsOp, path: string): void {
    for (const f of this.failures) {
      if ((f.ops === "*" || f.ops.includes(op)) && f.times > 0 && f.match(path)) {
        f.times--;
        throw f.error(op, path);
      }
    }
  }
}
