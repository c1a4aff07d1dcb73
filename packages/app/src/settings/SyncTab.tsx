import { SyncStatusRow } from "./SyncStatusRow";

/** The desktop's synchronisation settings. */
export function SyncTab() {
  return <SyncStatusRow />;
}
