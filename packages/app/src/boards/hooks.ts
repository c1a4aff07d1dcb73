import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { isPartOfLoad, workspacePersistence } from "../store";
import { boardsMap } from "./model";

/**
 * A counter bumped once per transaction that changes anything under "boards" (any board, column or card,
 * local or replicated): deep observers are called once per transaction with all its events.
 */
export function useBoardsVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    // The stored workspace's load, applied in slices, redraws once, when it is all in.
    const observer = (_events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction) => {
      if (!isPartOfLoad(transaction)) bump();
    };
    boardsMap.observeDeep(observer);
    const waiting = !workspacePersistence.synced;
    if (waiting) workspacePersistence.once("synced", bump);
    return () => {
      boardsMap.unobserveDeep(observer);
      if (waiting) workspacePersistence.off("synced", bump);
    };
  }, []);
  return version;
}
