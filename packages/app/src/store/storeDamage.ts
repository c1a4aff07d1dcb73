/**
 * Whether the workspace this page loaded is the one the user had. A damaged database is refused by the
 * web view's storage, or replaced by an empty one; either way the page would take the empty load as a
 * first start and seed the welcome notes over a workspace that existed. Pure: the page gathers the facts.
 */

/** What tells that a workspace was stored here before this page. */
export interface StoreEvidence {
  /** The browser listed the database before this page opened it (null: it cannot tell). */
  listed: boolean | null;
  /** The sidebar preview the last session left names notes. */
  previewNotes: boolean;
  /** The Markdown folder's records name notes of this workspace. */
  mirrorNotes: boolean;
  /** The desktop host found the database file damaged at start and set it aside. */
  hostSetAside: boolean;
}

/** How loading went. */
export interface StoreLoad {
  /** The database could not be opened or read (a full disk excepted). */
  failed: boolean;
  /** Records the load read; null when the database never opened. */
  recordsRead: number | null;
}

/**
 * "first-run": nothing was ever stored here, seed the welcome notes; "workspace": the stored workspace
 * loaded; "damaged": a workspace existed and did not load: never seed, keep its files, say so.
 */
export type StoreVerdict = "first-run" | "workspace" | "damaged";

export function workspaceExisted(e: StoreEvidence): boolean {
  return e.hostSetAside || e.listed === true || e.previewNotes || e.mirrorNotes;
}

/** Whether the page may seed at once, before the database is even open: nothing was ever stored here. */
export function surelyFirstStart(e: StoreEvidence): boolean {
  return e.listed === false && !workspaceExisted(e);
}

export function judgeStore(e: StoreEvidence, load: StoreLoad): StoreVerdict {
  const existed = workspaceExisted(e);
  if (load.failed) return existed ? "damaged" : "first-run";
  if (load.recordsRead === 0) return existed ? "damaged" : "first-run";
  return "workspace";
}

/** Whether the sidebar preview's stored text names at least one note (without decoding it all). */
export function previewNamesNotes(text: string | null): boolean {
  if (!text) return false;
  try {
    const parsed = JSON.parse(text) as { notes?: unknown; left?: { live?: unknown; archived?: unknown } };
    if (Array.isArray(parsed?.notes) && parsed.notes.length > 0) return true;
    // A preview past its budget may list no note, only the folders, and count the notes it leaves out.
    const left = parsed?.left;
    return (typeof left?.live === "number" && left.live > 0) || (typeof left?.archived === "number" && left.archived > 0);
  } catch {
    return false;
  }
}

/** Whether the mirror's stored records name at least one note's file. */
export function recordsNameNotes(text: string | null): boolean {
  if (!text) return false;
  try {
    const parsed: unknown = JSON.parse(text);
    return !!parsed && typeof parsed === "object" && Object.keys(parsed).length > 0;
  } catch {
    return false;
  }
}
