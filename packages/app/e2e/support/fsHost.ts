import { watch as watchTree, type FSWatcher } from "node:fs";
import { lstat, mkdir, readdir, readFile, rename, rm, rmdir, access, unlink, writeFile } from "node:fs/promises";
import { join, dirname, basename } from "node:path";
import { contentHash } from "../../src/mirror/naming";
import { asideName, putBack, renameNoReplace, sweepLeftovers, tempName } from "./fsLeftovers";

/**
 * A stand-in for the desktop host's file-system plug-in, over a real folder playing the user's Documents
 * folder: the same commands, arguments, answers and error texts the page's fs module expects, confined
 * to TolvarNotes like the host's scope. For suites that drive the built page in Chromium.
 */
export interface FsHost {
  /** answers one "plugin:fs|…" call with the host's reply text */
  call(cmd: string, argsJson: string): Promise<string>;
  close(): void;
}

const scopeRoot = "TolvarNotes";
const code = (e: unknown) => (e as NodeJS.ErrnoException).code;

type Expectation = { absent?: true; size?: number; mtime?: number; hash?: string };
type WriteAnswer = { status: "written"; size: number; mtime: number } | { status: "exists" } | { status: "changed" } | { status: "failed"; error: string };

/** The host's French reason for a system error, as its messages give it. */
const reasons: Record<string, string> = {
  ENOENT: "fichier ou dossier introuvable",
  EACCES: "permission refusée",
  EPERM: "permission refusée",
  EEXIST: "existe déjà",
  ENOTDIR: "n'est pas un dossier",
  EISDIR: "est un dossier",
  ENOTEMPTY: "le dossier n'est pas vide",
  ENOSPC: "plus de place sur le disque",
};

/** "<action> « <absolute path> » : <reason>", the host's form; texts thrown as they are (a refused path). */
function hostError(action: string, real: string, e: unknown): string {
  if (typeof e === "string") return e;
  const err = e as NodeJS.ErrnoException;
  return `${action} « ${real} » : ${reasons[err.code ?? ""] ?? err.message}`;
}

export function createFsHost(documents: string, send: (channel: number, message: unknown) => void): FsHost {
  const watchers = new Map<number, FSWatcher>();
  let nextRid = 1;

  const resolve = (path: unknown): string => {
    const p = String(path);
    const parts = p.split("/");
    if (parts[0] !== scopeRoot || parts.some((s) => s === "" || s === "." || s === "..")) throw `forbidden path: ${p}`;
    return join(documents, ...parts);
  };

  const atomicWrite = async (real: string, data: string | Uint8Array) => {
    const temp = join(dirname(real), tempName(basename(real)));
    try {
      await writeFile(temp, data);
      await rename(temp, real);
    } catch (e) {
      await unlink(temp).catch(() => undefined);
      throw hostError("Écriture impossible de", real, e);
    }
  };

  /** The file of that size, time and (when given) text hash, as the host tests it. */
  const isAsExpected = async (real: string, e: Expectation) => {
    const now = await lstat(real).catch(() => null);
    if (!now || !now.isFile() || now.size !== Number(e.size) || Math.floor(now.mtimeMs) !== Number(e.mtime)) return false;
    if (typeof e.hash !== "string") return true;
    const text = await readFile(real).then((b) => new TextDecoder("utf-8", { fatal: true }).decode(b)).catch(() => null);
    return text !== null && contentHash(text) === e.hash;
  };

  /**
   * The host's guarded write: a name already taken answers "exists" before anything is written; an absent
   * guard takes the name without replacing (refused when taken meanwhile), an unchanged guard compares size,
   * time and hash right before the rename; the answer carries the written file's own size and time.
   */
  const guardedWrite = async (path: string, data: string | Uint8Array, expect: Expectation | undefined): Promise<WriteAnswer> => {
    let real = path;
    try {
      real = resolve(path);
      if (expect?.absent && (await lstat(real).catch(() => null))) return { status: "exists" };
      const temp = join(dirname(real), tempName(basename(real)));
      await writeFile(temp, data);
      const st = await lstat(temp);
      const written = { status: "written" as const, size: st.size, mtime: Math.floor(st.mtimeMs) };
      if (expect?.absent) {
        const took = await renameNoReplace(temp, real).catch(async (e) => {
          await unlink(temp).catch(() => undefined);
          throw e;
        });
        if (took) return written;
        await unlink(temp);
        return { status: "exists" };
      }
      if (expect && !(await isAsExpected(real, expect))) {
        await unlink(temp);
        return { status: "changed" };
      }
      await rename(temp, real);
      return written;
    } catch (e) {
      return { status: "failed", error: hostError("Écriture impossible de", real, e) };
    }
  };

  /**
   * Removes a file only as it was: tested, set aside under a hidden name (no save can land on it then), tested
   * again there, and put back (beside a new file that took its name meanwhile) when it is not that file.
   */
  const removeIfUnchanged = async (a: Record<string, unknown>) => {
    const real = resolve(a.path);
    const expect = a as Expectation;
    const st = await lstat(real).catch((e) => (code(e) === "ENOENT" || code(e) === "ENOTDIR" ? null : Promise.reject(e)));
    if (!st) return "absent";
    if (!st.isFile() || st.size !== Number(expect.size) || Math.floor(st.mtimeMs) !== Number(expect.mtime)) return "changed";
    const dir = dirname(real);
    const aside = asideName(basename(real));
    try {
      if (!(await renameNoReplace(real, join(dir, aside)))) throw Object.assign(new Error("taken"), { code: "EEXIST" });
    } catch (e) {
      if (code(e) === "ENOENT") return "absent";
      throw hostError("Suppression impossible de", real, e);
    }
    if (await isAsExpected(join(dir, aside), expect)) {
      await unlink(join(dir, aside));
      return "removed";
    }
    await putBack(dir, aside, basename(real));
    return "changed";
  };

  const commands: Record<string, (a: Record<string, unknown>) => Promise<unknown>> = {
    exists: async (a) => access(resolve(a.path)).then(() => true, () => false),
    mkdir: async (a) => void (await mkdir(resolve(a.path), { recursive: Boolean(a.recursive) })),
    read_dir: async (a) =>
      (await readdir(resolve(a.path), { withFileTypes: true })).map((d) => ({
        name: d.name,
        isDirectory: d.isDirectory(),
        isFile: d.isFile(),
        isSymlink: d.isSymbolicLink(),
      })),
    stat: async (a) => {
      const st = await lstat(resolve(a.path));
      return { isFile: st.isFile(), isDirectory: st.isDirectory(), isSymlink: st.isSymbolicLink(), size: st.size, mtime: Math.floor(st.mtimeMs) };
    },
    read_text_file: async (a) => new TextDecoder("utf-8", { fatal: true }).decode(await readFile(resolve(a.path))),
    write_text_file: async (a) => void (await atomicWrite(resolve(a.path), String(a.text))),
    write_text_files: async (a) => {
      const out: WriteAnswer[] = [];
      for (const f of a.files as { path: string; text: string; expect?: Expectation }[]) out.push(await guardedWrite(f.path, f.text, f.expect ?? undefined));
      return out;
    },
    remove_if_unchanged: removeIfUnchanged,
    sweep_leftovers: async (a) => {
      const real = resolve(a.path);
      return sweepLeftovers(real, String(a.path)).catch((e) => Promise.reject(hostError("Lecture impossible du dossier", real, e)));
    },
    // With an expectation the answer is the outcome, as one entry of write_text_files gives it.
    write_file: async (a) => {
      const bytes = Buffer.from(String(a.data), "base64");
      const expect = a.expect as Expectation | null | undefined;
      if (expect) return guardedWrite(String(a.path), bytes, expect);
      await atomicWrite(resolve(a.path), bytes);
      return null;
    },
    remove: async (a) => {
      const real = resolve(a.path);
      const st = await lstat(real);
      if (st.isDirectory() && !st.isSymbolicLink()) {
        if (a.recursive) await rm(real, { recursive: true });
        else await rmdir(real);
      } else {
        await rm(real);
      }
    },
    watch: async (a) => {
      const channel = (a.onEvent as { __tolvarChannel__: number }).__tolvarChannel__;
      const rid = nextRid++;
      const w = watchTree(resolve(a.path), { recursive: Boolean(a.recursive) }, (kind, name) => {
        send(channel, { kind: kind === "rename" ? "create" : "modify", paths: [`${String(a.path)}/${name ?? ""}`] });
      });
      w.on("error", () => undefined);
      watchers.set(rid, w);
      return rid;
    },
    unwatch: async (a) => {
      watchers.get(Number(a.rid))?.close();
      watchers.delete(Number(a.rid));
    },
  };

  return {
    async call(cmd, argsJson) {
      const name = cmd.replace(/^plugin:fs\|/, "");
      const run = commands[name];
      if (!run) return JSON.stringify({ ok: false, error: `Command ${cmd} not found` });
      try {
        const args = JSON.parse(argsJson) as Record<string, unknown>;
        if (args.baseDir !== "document") throw `unsupported base directory: ${String(args.baseDir)}`;
        return JSON.stringify({ ok: true, value: (await run(args)) ?? null });
      } catch (e) {
        return JSON.stringify({ ok: false, error: typeof e === "string" ? e : (e as Error).message });
      }
    },
    close() {
      for (const w of watchers.values()) w.close();
      watchers.clear();
    },
  };
}
