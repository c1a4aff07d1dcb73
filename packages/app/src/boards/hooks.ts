import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { isPartOfLoad, onFirstSynced, useWorkspace } from "../store";

/**
 * A counter bumped once per transaction that changes anything under "boards" (any board, column or card,
 * local or replicated): deep observers are called once per transaction with all its events.
 */
export function useBoardsVersion(): number {
  const { boards: boardsMap, persistence } = useWorkspace();
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    // The stored workspace's load, applied in slices, redraws once, when it is all in.
    const observer = (_events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction) => {
      if (!isPartOfLoad(transaction)) bump();
    };
    boardsMap.observeDeep(observer);
    const stopSynced = onFirstSynced(persistence, bump);
    return () => {
      boardsMap.unobserveDeep(observer);
      stopSynced();
    };
  }, [boardsMap, persistence]);
  return version;
}
