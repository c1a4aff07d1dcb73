import { useState, useSyncExternalStore } from "react";
import { SidebarSearchStore, type SidebarSearchSnapshot } from "./sidebarSearchStore";

/** The sidebar's search rows, its wait and the tag tree, following the records, the texts and the index. */
export function useSidebarSearch(query: string): SidebarSearchSnapshot {
  const [store] = useState(() => new SidebarSearchStore());
  return useSyncExternalStore(store.subscribe, () => store.snapshot(query));
}
