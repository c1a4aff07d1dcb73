import { useState } from "react";
import { signOutAndReload } from "../sync/signOut";
import { Note } from "./controls";
import { SyncStatusRow } from "./SyncStatusRow";

/** The browser's account: the page replicates with the server that served it, so only sign-out is left. */
export function AccountTab() {
  const [busy, setBusy] = useState(false);
  return (
    <>
      <Note>
        Vous êtes connecté à votre <strong>compte</strong>. Vos notes se synchronisent automatiquement avec le serveur
        (temps réel, fusion CRDT sans conflit). Rien à configurer ici.
      </Note>
      <SyncStatusRow />
      <div>
        <button
          type="button"
          className="ghost-btn danger"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            void signOutAndReload().finally(() => setBusy(false));
          }}
        >
          Se déconnecter
        </button>
      </div>
    </>
  );
}
