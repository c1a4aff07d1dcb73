import { setAsideWorkspaceStore, workspaceStoreStatus, type SetAsideFiles } from "../bridge/storeFiles";
import { isDesktop } from "../ui/platform";
import { FULL } from "./persistence";
import { recordsPreviewKey } from "./recordsPreview";
import { judgeStore, previewNamesNotes, surelyFirstStart, type StoreEvidence, type StoreVerdict } from "./storeDamage";
import { existedBefore, workspacePersistence } from "./workspaceDoc";

/**
 * The start-up's judgement of the stored workspace, and the recovery of a damaged one: its files are set
 * aside by the desktop host (never deleted), the database is made anew and the document stored in it,
 * and the page says what happened. Nothing is seeded over a workspace that existed.
 */

export interface StoreRecoveryNotice {
  /** Why, in French, when the host found it at start; else empty. */
  reason: string;
  /** Where the damaged files are kept, once known; null in a browser or while being set aside. */
  folder: string | null;
  /** The host could not set them aside, in its words. */
  failure: string | null;
  /** Still being set aside. */
  pending: boolean;
}

type Listener = (notice: StoreRecoveryNotice | null) => void;
let notice: StoreRecoveryNotice | null = null;
const listeners = new Set<Listener>();

function setNotice(next: StoreRecoveryNotice | null): void {
  notice = next;
  for (const listener of [...listeners]) listener(notice);
}

export function getStoreRecoveryNotice(): StoreRecoveryNotice | null {
  return notice;
}

export function subscribeStoreRecoveryNotice(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function dismissStoreRecoveryNotice(): void {
  setNotice(null);
}

function readStorage(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Read at load, before this session's own records replace it.
const previewAtLoad = previewNamesNotes(readStorage(recordsPreviewKey));
// Asked at once: the first-run decision waits for it, and it answers in a few milliseconds.
const hostStatus: Promise<SetAsideFiles | null> = isDesktop ? workspaceStoreStatus().catch(() => null) : Promise.resolve(null);

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function recover(atStart: SetAsideFiles | null, loadFailed: boolean): Promise<void> {
  const reason = atStart?.reason ?? "";
  if (!isDesktop) {
    setNotice({ reason, folder: null, failure: null, pending: false });
    return;
  }
  // Set aside at start, before the engine opened anything: it made the database anew already.
  if (atStart && !loadFailed) {
    setNotice({ reason, folder: atStart.folder, failure: null, pending: false });
    return;
  }
  setNotice({ reason, folder: null, failure: null, pending: true });
  try {
    const kept = await workspacePersistence.replaceDamaged(() => setAsideWorkspaceStore());
    setNotice({ reason: kept?.reason || reason, folder: kept?.folder ?? null, failure: null, pending: false });
  } catch (error) {
    setNotice({ reason, folder: null, failure: errorText(error), pending: false });
  }
}

let judged: Promise<StoreVerdict> | null = null;

/**
 * Resolves once it is known what the stored workspace is: "first-run" (nothing was ever stored here; on a
 * first start, before the new database is even open), "workspace", or "damaged" (a workspace existed and
 * did not load: its recovery is started and told). `mirrorNotes`: the Markdown folder's records name notes.
 */
export function whenStoreJudged(mirrorNotes: boolean): Promise<StoreVerdict> {
  judged ??= (async () => {
    const atStart = await hostStatus;
    const evidence: StoreEvidence = {
      listed: await existedBefore,
      previewNotes: previewAtLoad,
      mirrorNotes,
      hostSetAside: atStart !== null,
    };
    if (surelyFirstStart(evidence)) return "first-run";
    const p = await workspacePersistence.whenSynced;
    let failed = p.state === "failed" && p.failure !== FULL;
    // Never opened: tried once more before the files are taken for damaged.
    if (failed && p.recordsAtLoad === null && (await p.retryFirstOpen())) failed = false;
    const verdict = judgeStore(evidence, { failed, recordsRead: p.recordsAtLoad });
    if (verdict === "damaged") void recover(atStart, failed || p.recordsAtLoad === null);
    return verdict;
  })();
  return judged;
}
