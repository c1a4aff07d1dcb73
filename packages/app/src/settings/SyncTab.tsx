import { useEffect, useRef, useState } from "react";
import {
  exampleServerUrl,
  getSyncPassword,
  isSyncPasswordLoaded,
  loadSyncSettings,
  passwordToApply,
  saveSyncSettings,
  syncPasswordNotice,
  whenSyncPasswordLoaded,
  type SyncSettings,
} from "../sync";
import { Note } from "./controls";
import { SecretNoticeLine } from "./secretNotice";
import { SyncStatusRow } from "./SyncStatusRow";

/**
 * Desktop sync settings. Edits stay in this copy until "Appliquer", which stores them (the password in
 * the system's credential store) and reconnects; closing the dialog without it keeps the stored ones.
 */
export function SyncTab() {
  const [draft, setDraft] = useState<SyncSettings>(loadSyncSettings);
  // Until the user types in the password field, the stored password is the one that applies: a copy
  // taken before the start-up read it from the keyring holds "" and would otherwise remove it.
  const passwordEdited = useRef(false);
  const change = (fields: Partial<SyncSettings>) => setDraft((d) => ({ ...d, ...fields }));
  const off = !draft.enabled;

  useEffect(() => {
    if (isSyncPasswordLoaded()) return;
    let live = true;
    void whenSyncPasswordLoaded().then(() => {
      if (live && !passwordEdited.current) setDraft((d) => ({ ...d, password: getSyncPassword() }));
    });
    return () => {
      live = false;
    };
  }, []);

  const apply = async () => {
    await whenSyncPasswordLoaded();
    const password = passwordToApply(draft.password, passwordEdited.current, getSyncPassword());
    await saveSyncSettings({ ...draft, password });
  };

  return (
    <>
      <Note>
        Tolvar Notes fonctionne 100 % en local. La synchronisation est optionnelle : connectez-vous à votre serveur
        avec votre <strong>compte</strong> (utilisateur + mot de passe). Le CRDT fusionne sans conflit, même après une
        longue période hors ligne.
      </Note>
      <label className="field row">
        <input type="checkbox" checked={draft.enabled} onChange={(e) => change({ enabled: e.currentTarget.checked })} />
        <span>Activer la synchronisation</span>
      </label>
      <label className="field">
        <span>Adresse du serveur</span>
        <input
          type="text"
          spellCheck={false}
          placeholder={exampleServerUrl}
          value={draft.url}
          disabled={off}
          onChange={(e) => change({ url: e.currentTarget.value })}
        />
      </label>
      <label className="field">
        <span>Nom d'utilisateur</span>
        <input
          type="text"
          autoComplete="username"
          spellCheck={false}
          value={draft.username}
          disabled={off}
          onChange={(e) => change({ username: e.currentTarget.value })}
        />
      </label>
      <label className="field">
        <span>Mot de passe</span>
        <input
          type="password"
          autoComplete="current-password"
          value={draft.password}
          disabled={off}
          onChange={(e) => {
            passwordEdited.current = true;
            change({ password: e.currentTarget.value });
          }}
        />
      </label>
      <SecretNoticeLine kind="password" store={syncPasswordNotice} />
      <SyncStatusRow />
      <div>
        <button type="button" className="primary-btn" onClick={() => void apply()}>
          Appliquer
        </button>
      </div>
    </>
  );
}
