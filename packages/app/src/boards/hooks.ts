import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { isPartOfLoad, useWorkspace } from "../store";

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
    // Not `once`: it wraps the listener, which `off` then cannot find.
    const waiting = !persistence.synced;
    const synced = () => {
      persistence.off("synced", synced);
      bump();
    };
    if (waiting) persistence.on("synced", synced);
    return () => {
      boardsMap.unobserveDeep(observer);
      if (waiting) persistence.off("synced", synced);
    };
  }, [boardsMap, persistence]);
  return version;
}
