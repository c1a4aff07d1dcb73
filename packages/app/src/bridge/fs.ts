/**
 * The desktop host's file-system plug-in. Every path is relative to the user's Documents folder, with "/"
 * separators; the host refuses anything outside its scope with "forbidden path: <path>". Rejections carry the
 * host's text unchanged.
 */
import { Channel, invoke } from "./core";

/** One entry of a folder, described as `stat` describes it: a link is the link itself, never followed. */
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** the entry's size in bytes */
  size: number;
  /** last modification, in ms since the epoch */
  mtime: number | null;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** last modification, in ms since the epoch */
  mtime: number | null;
}

/**
 * One change under a watched folder, reported as soon as the host sees it (callers debounce).
 * kind: "create", "modify", "remove", "rename" (paths: from, to) or "rescan" (changes were lost: look again).
 * paths: relative to the Documents folder, like every other path here.
 */
export interface WatchEvent {
  kind: string;
  paths: string[];
}

const baseDir = "document";

function call<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return invoke<T>(`plugin:fs|${command}`, { ...args, baseDir });
}

export function exists(path: string): Promise<boolean> {
  return call<boolean>("exists", { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await call("mkdir", { path, recursive: options.recursive ?? false });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return call<DirEntry[]>("read_dir", { path });
}

export function stat(path: string): Promise<FileInfo> {
  return call<FileInfo>("stat", { path });
}

/** Strict UTF-8: a file that is not valid text rejects, it is never decoded with replacement characters. */
export function readTextFile(path: string): Promise<string> {
  return call<string>("read_text_file", { path });
}

/** Atomic: the file holds either its old content or the new one, even after a crash. */
export async function writeTextFile(path: string, text: string): Promise<void> {
  await call("write_text_file", { path, text });
}

/**
 * What a guarded write expects at its path when it would replace it: no entry at all, or this very file (its
 * size and time, and when given the content hash of its text, which tells apart a save of the same size
 * within the clock's resolution).
 */
export type WriteExpectation = { absent: true } | FileExpectation;
export type FileExpectation = { size: number; mtime: number; hash?: string };

export interface TextFileWrite {
  path: string;
  text: string;
  /** absent: the write replaces whatever is there */
  expect?: WriteExpectation;
}

/**
 * One file's outcome: written (with the written file's own size and time, taken before it got its name, so
 * no other program's save can be mistaken for it), or left alone because the name was taken ("exists") or the
 * file no longer had the expected size and time ("changed"), or failed with the host's text.
 */
export type TextFileWriteResult =
  | { status: "written"; size: number; mtime: number | null }
  | { status: "exists" }
  | { status: "changed" }
  | { status: "failed"; error: string };

/**
 * Several atomic text writes in one call, each guard tested by the host at the moment the file would take
 * its name; folders are flushed once per call. Answers one result per file, in order.
 */
export function writeTextFiles(files: TextFileWrite[]): Promise<TextFileWriteResult[]> {
  return call<TextFileWriteResult[]>("write_text_files", { files });
}

/**
 * Removes a file only if it still has this size and time: "removed", "changed" (left as it is) or "absent".
 * The host never removes another program's save that landed meanwhile.
 */
export function removeIfUnchanged(path: string, expected: FileExpectation): Promise<"removed" | "changed" | "absent"> {
  return call<"removed" | "changed" | "absent">("remove_if_unchanged", { path, ...expected });
}

/** Atomic, like writeTextFile; the bytes travel as base64. */
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await call("write_file", { path, data: toBase64(bytes) });
}

/**
 * Atomic like writeFile, and only where nothing is at the path at the moment the file takes its name: "exists"
 * when another file is there, never replacing it.
 */
export function writeFileIfAbsent(path: string, bytes: Uint8Array): Promise<TextFileWriteResult> {
  return call<TextFileWriteResult>("write_file", { path, data: toBase64(bytes), expect: { absent: true } });
}

/**
 * What the host did with the hidden files its own atomic steps left below a folder after a crash (paths
 * relative to the Documents folder): half-written temp files removed; files set aside by a removal that never
 * finished put back under their own name when it is free ("restored"), else under a visible new name ("kept").
 */
export interface LeftoverSweep {
  removed: string[];
  restored: string[];
  kept: string[];
}

export function sweepLeftovers(path: string): Promise<LeftoverSweep> {
  return call<LeftoverSweep>("sweep_leftovers", { path });
}

/** Never follows links: a link is removed, not what it names. A folder's content only when recursive. */
export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await call("remove", { path, recursive: options.recursive ?? false });
}

/** Resolves with the function that stops the watch; no event reaches `cb` after it is called. */
export async function watch(
  path: string,
  cb: (ev: WatchEvent) => void,
  options: { recursive?: boolean } = {},
): Promise<() => void> {
  let active = true;
  const onEvent = new Channel<WatchEvent>();
  onEvent.onmessage = (ev) => {
    if (active) cb(ev);
  };
  const rid = await call<number>("watch", { path, recursive: options.recursive ?? false, onEvent });
  return () => {
    if (!active) return;
    active = false;
    invoke("plugin:fs|unwatch", { rid }).catch(() => {
      // The watch ends with the page anyway; nothing useful to tell the caller.
    });
  };
}

export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000; // keeps the spread below far under the engines' argument limits
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}
