import { setAsideWorkspaceStore, workspaceStoreStatus, type SetAsideFiles } from "../bridge/storeFiles";
import { isDesktop } from "../ui/platform";
import { FULL } from "./persistence";
import { recordsPreviewKey } from "./recordsPreview";
import { judgeStore, previewNamesNotes, surelyFirstStart, type StoreEvidence, type StoreVerdict } from "./storeDamage";
import { currentWorkspace, perWorkspace } from "./workspaceDoc";
import type { Workspace } from "./workspace";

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

/** What the judgement goes by that must be taken at start. */
interface StartEvidence {
  /** The preview's records name notes: read at start, before this session's own records replace it. */
  previewNotes: boolean;
  /** What the host set aside before the page started; asked at once, the first-run decision waits for it. */
  hostStatus: Promise<SetAsideFiles | null>;
}

const startEvidence = perWorkspace(
  (): StartEvidence => ({
    previewNotes: previewNamesNotes(readStorage(recordsPreviewKey)),
    hostStatus: isDesktop ? workspaceStoreStatus().catch(() => null) : Promise.resolve(null),
  }),
);

/** Takes what the judgement of the installed workspace's store needs at start (see `whenStoreJudged`). */
export function startStoreJudgement(): void {
  startEvidence();
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function recover(workspace: Workspace, atStart: SetAsideFiles | null, loadFailed: boolean): Promise<void> {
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
    const kept = await workspace.persistence.replaceDamaged(() => setAsideWorkspaceStore());
    setNotice({ reason: kept?.reason || reason, folder: kept?.folder ?? null, failure: null, pending: false });
  } catch (error) {
    setNotice({ reason, folder: null, failure: errorText(error), pending: false });
  }
}

/** The judgement, made once per workspace: the first caller's `mirrorNotes` decides. */
const judged = new WeakMap<Workspace, Promise<StoreVerdict>>();

async function judge(workspace: Workspace, mirrorNotes: boolean): Promise<StoreVerdict> {
  const { previewNotes, hostStatus } = startEvidence();
  const atStart = await hostStatus;
  const evidence: StoreEvidence = {
    listed: await workspace.existedBefore,
    previewNotes,
    mirrorNotes,
    hostSetAside: atStart !== null,
  };
  if (surelyFirstStart(evidence)) return "first-run";
  const p = await workspace.persistence.whenSynced;
  let failed = p.state === "failed" && p.failure !== FULL;
  // Never opened: tried once more before the files are taken for damaged.
  if (failed && p.recordsAtLoad === null && (await p.retryFirstOpen())) failed = false;
  const verdict = judgeStore(evidence, { failed, recordsRead: p.recordsAtLoad });
  if (verdict === "damaged") void recover(workspace, atStart, failed || p.recordsAtLoad === null);
  return verdict;
}

/**
 * Resolves once it is known what the stored workspace is: "first-run" (nothing was ever stored here; on a
 * first start, before the new database is even open), "workspace", or "damaged" (a workspace existed and
 * did not load: its recovery is started and told). `mirrorNotes`: the Markdown folder's records name notes.
 */
export function whenStoreJudged(mirrorNotes: boolean): Promise<StoreVerdict> {
  const workspace = currentWorkspace();
  let verdict = judged.get(workspace);
  if (!verdict) judged.set(workspace, (verdict = judge(workspace, mirrorNotes)));
  return verdict;
}
