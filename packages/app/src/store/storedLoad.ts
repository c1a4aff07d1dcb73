import type { Transaction } from "yjs";
import { workspacePersistence } from "./workspaceDoc";

/**
 * True for a transaction that applies part of the stored workspace while it loads. The stored document is
 * applied in slices (see slicedApply.ts), and until the last one is in, the workspace is only partly there:
 * a note's record may be in without its text. Whoever would act on what changed (redraw, capture a
 * version, rebuild) skips these and acts once on the persistence's "synced", which follows the last slice.
 */
export function isPartOfLoad(transaction: Transaction): boolean {
  return transaction.origin === workspacePersistence && !workspacePersistence.synced;
}
