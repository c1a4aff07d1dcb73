import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { useWorkspace } from "../store";

/**
 * A counter bumped once per transaction that changes anything under "boards" (any board, column or card,
 * local or replicated): deep observers are called once per transaction with all its events.
 */
export function useBoardsVersion(): number {
  const { boards: boardsMap } = useWorkspace();
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const observer = (_events: Y.YEvent<Y.AbstractType<unknown>>[]) => setVersion((v) => v + 1);
    boardsMap.observeDeep(observer);
    return () => boardsMap.unobserveDeep(observer);
  }, [boardsMap]);
  return version;
}
