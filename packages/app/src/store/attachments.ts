import * as Y from "yjs";
import { newId } from "./ids";
import type { AttachmentRecord } from "./records";
import { attachmentsMap } from "./workspaceDoc";

/**
 * Pasted and dropped images, kept in the workspace document rather than inlined in note text. A note
 * refers to one as "assets/<name>", the same relative path the Markdown mirror writes the file under.
 * Nothing ever deletes an attachment.
 */
export { attachmentsMap };

export const attachmentPrefix = "assets";

export const mimeExtensions: Record<string, string> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
  "image/svg+xml": "svg",
  "image/avif": "avif",
};

const UNREADABLE = "Image illisible.";
const DATA_URL = /^data:([^;,]+)(;base64)?,([\s\S]*)$/;

/** Twelve characters of a new random id plus the type's extension, drawn again while the name is taken. */
function newAttachmentName(mime: string): string {
  const ext = mimeExtensions[mime] ?? "png";
  for (;;) {
    const name = `${newId().slice(0, 12)}.${ext}`;
    if (!attachmentsMap.has(name)) return name;
  }
}

/** Base64 with ASCII white space removed (data URLs may wrap it); null when it is not base64 at all. */
function cleanBase64(payload: string): string | null {
  const compact = payload.replace(/[\t\n\f\r ]/g, "");
  if (compact === "" || !/^[A-Za-z0-9+/]*={0,2}$/.test(compact) || compact.length % 4 === 1) return null;
  try {
    atob(compact);
  } catch {
    return null;
  }
  return compact;
}

/** Percent-decodes to bytes (escapes are bytes, other characters their UTF-8), then encodes as base64. */
function percentPayloadToBase64(payload: string): string {
  const bytes: number[] = [];
  const encoder = new TextEncoder();
  for (let i = 0; i < payload.length; ) {
    if (payload[i] === "%") {
      const hex = payload.slice(i + 1, i + 3);
      if (!/^[0-9a-fA-F]{2}$/.test(hex)) throw new Error(UNREADABLE);
      bytes.push(parseInt(hex, 16));
      i += 3;
    } else {
      const cp = payload.codePointAt(i)!;
      const ch = String.fromCodePoint(cp);
      bytes.push(...encoder.encode(ch));
      i += ch.length;
    }
  }
  return bytesToBase64(Uint8Array.from(bytes));
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Stores an image given as a data URL; answers its reference "assets/<name>". */
export function storeImageDataUrl(dataUrl: string): string {
  const m = DATA_URL.exec(dataUrl);
  if (!m) throw new Error(UNREADABLE);
  const [, mime, base64Flag, payload] = m;
  const data = base64Flag ? cleanBase64(payload) : percentPayloadToBase64(payload);
  if (data === null || data === "") throw new Error(UNREADABLE);
  const name = newAttachmentName(mime);
  const record = new Y.Map<unknown>([
    ["mime", mime],
    ["data", data],
    ["createdAt", Date.now()],
  ]);
  attachmentsMap.set(name, record);
  return `${attachmentPrefix}/${name}`;
}

function field(rec: unknown, key: string): unknown {
  if (rec instanceof Y.Map) return rec.get(key);
  if (rec && typeof rec === "object") return (rec as Record<string, unknown>)[key];
  return undefined;
}

export function getAttachment(name: string): AttachmentRecord | null {
  const rec = attachmentsMap.get(name);
  const mime = field(rec, "mime");
  const data = field(rec, "data");
  if (typeof mime !== "string" || typeof data !== "string") return null;
  const createdAt = Number(field(rec, "createdAt"));
  return { mime, data, createdAt: Number.isFinite(createdAt) ? createdAt : 0 };
}

/** The attachment name an image source refers to ("assets/<name>" or "./assets/<name>"), or null. */
export function attachmentNameFromRef(src: string): string | null {
  let s = src.trim();
  if (s.startsWith("./")) s = s.slice(2);
  const prefix = `${attachmentPrefix}/`;
  if (!s.startsWith(prefix)) return null;
  const name = s.slice(prefix.length);
  if (name === "" || name.includes("/") || name.includes("..")) return null;
  return name;
}

/** A displayable data URL for an attachment reference whose record exists; the source unchanged otherwise. */
export function resolveImageSrc(src: string): string {
  const name = attachmentNameFromRef(src);
  if (!name) return src;
  const att = getAttachment(name);
  return att ? `data:${att.mime};base64,${att.data}` : src;
}

/** Every valid attachment, in the map's order (for the mirror's "assets" folder). */
export function listAttachments(): { name: string; mime: string; data: string }[] {
  const out: { name: string; mime: string; data: string }[] = [];
  attachmentsMap.forEach((rec, name) => {
    const mime = field(rec, "mime");
    const data = field(rec, "data");
    if (typeof mime === "string" && typeof data === "string") out.push({ name, mime, data });
  });
  return out;
}
