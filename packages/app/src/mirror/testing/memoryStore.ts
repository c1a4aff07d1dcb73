import type { MirrorAttachment, MirrorFolder, MirrorNote, MirrorStore } from "../storeApi";

/** A plain in-memory workspace with the store's semantics for the operations the mirror uses. */
export function createMemoryStore(): MirrorStore & { attachments: MirrorAttachment[] } {
  const notes = new Map<string, MirrorNote & { updatedAt: number }>();
  const texts = new Map<string, string>();
  const folders = new Map<string, MirrorFolder>();
  let seq = 0;
  let clock = 1_000;
  const id = () => `id-${String(++seq).padStart(6, "0")}`;
  const attachments: MirrorAttachment[] = [];
  return {
    attachments,
    listNotes: () => [...notes.values()].map((n) => ({ ...n })),
    listFolders: () => [...folders.values()].map((f) => ({ ...f })).sort((a, b) => a.name.localeCompare(b.name, "fr")),
    getNoteContent: (nid) => texts.get(nid) ?? "",
    setNoteContent: (nid, text) => {
      if (!texts.has(nid)) return;
      texts.set(nid, text);
      const n = notes.get(nid);
      if (n) n.updatedAt = ++clock;
    },
    createNote: (o = {}) => {
      const nid = id();
      notes.set(nid, {
        id: nid,
        title: o.title ?? "Nouvelle note",
        folderId: o.folderId ?? null,
        archived: false,
        createdAt: ++clock,
        updatedAt: clock,
      });
      texts.set(nid, typeof o.content === "string" ? o.content : "");
      return nid;
    },
    updateNote: (nid, patch) => {
      const n = notes.get(nid);
      if (!n) return;
      Object.assign(n, patch, { updatedAt: ++clock });
    },
    createFolder: (name, parentId = null) => {
      const fid = id();
      folders.set(fid, { id: fid, name, parentId });
      return fid;
    },
    deleteFolderKeepContent: (fid) => {
      const parent = folders.get(fid)?.parentId ?? null;
      for (const f of folders.values()) if (f.parentId === fid) f.parentId = parent;
      for (const n of notes.values()) if (n.folderId === fid) n.folderId = parent;
      folders.delete(fid);
    },
    folderBreadcrumb: (fid) => {
      const names: string[] = [];
      const seen = new Set<string>();
      while (fid && folders.has(fid) && !seen.has(fid)) {
        seen.add(fid);
        const f = folders.get(fid)!;
        names.unshift(f.name);
        fid = f.parentId;
      }
      return names;
    },
    listAttachments: () => attachments.map((a) => ({ ...a })),
  };
}
