import { watch as watchTree, type FSWatcher } from "node:fs";
import { link, lstat, mkdir, readdir, readFile, rename, rm, rmdir, access, unlink, writeFile } from "node:fs/promises";
import { join, dirname, basename } from "node:path";
import { contentHash } from "../../src/mirror/naming";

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

export function createFsHost(documents: string, send: (channel: number, message: unknown) => void): FsHost {
  const watchers = new Map<number, FSWatcher>();
  let nextRid = 1;
  let tmpSeq = 0;

  const resolve = (path: unknown): string => {
    const p = String(path);
    const parts = p.split("/");
    if (parts[0] !== scopeRoot || parts.some((s) => s === "" || s === "." || s === "..")) throw `forbidden path: ${p}`;
    return join(documents, ...parts);
  };

  const atomicWrite = async (real: string, data: string | Uint8Array) => {
    const temp = join(dirname(real), `.${basename(real)}.tmp-${process.pid}-${++tmpSeq}`);
    await writeFile(temp, data);
    await rename(temp, real);
  };

  /** The file of that size, time and (when given) text hash, as the host tests it. */
  const isAsExpected = async (real: string, e: { size?: unknown; mtime?: unknown; hash?: unknown }) => {
    const now = await lstat(real).catch(() => null);
    if (!now || !now.isFile() || now.size !== Number(e.size) || Math.floor(now.mtimeMs) !== Number(e.mtime)) return false;
    if (typeof e.hash !== "string") return true;
    const text = await readFile(real).then((b) => new TextDecoder("utf-8", { fatal: true }).decode(b)).catch(() => null);
    return text !== null && contentHash(text) === e.hash;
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
    // The host's guarded batch write: an absent guard takes the name by a hard link (refused when taken), an
    // unchanged guard compares size and time right before the rename; the answer carries the written file's own.
    write_text_files: async (a) => {
      const out: unknown[] = [];
      for (const f of a.files as { path: string; text: string; expect?: { absent?: true; size?: number; mtime?: number; hash?: string } }[]) {
        try {
          const real = resolve(f.path);
          const temp = join(dirname(real), `.${basename(real)}.tmp-${process.pid}-${++tmpSeq}`);
          await writeFile(temp, f.text);
          const st = await lstat(temp);
          const written = { status: "written", size: st.size, mtime: Math.floor(st.mtimeMs) };
          if (f.expect?.absent) {
            try {
              await link(temp, real);
            } catch (e) {
              await unlink(temp);
              if ((e as NodeJS.ErrnoException).code === "EEXIST") {
                out.push({ status: "exists" });
                continue;
              }
              throw e;
            }
            await unlink(temp);
          } else {
            if (f.expect) {
              if (!(await isAsExpected(real, f.expect))) {
                await unlink(temp);
                out.push({ status: "changed" });
                continue;
              }
            }
            await rename(temp, real);
          }
          out.push(written);
        } catch (e) {
          out.push({ status: "failed", error: typeof e === "string" ? e : (e as Error).message });
        }
      }
      return out;
    },
    remove_if_unchanged: async (a) => {
      const real = resolve(a.path);
      if (!(await lstat(real).catch(() => null))) return "absent";
      if (!(await isAsExpected(real, a))) return "changed";
      await rm(real);
      return "removed";
    },
    write_file: async (a) => void (await atomicWrite(resolve(a.path), Buffer.from(String(a.data), "base64"))),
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
