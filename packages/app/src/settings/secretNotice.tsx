import { useEffect, useState } from "react";
import type { SecretNotice, SecretNoticeStore } from "../bridge/keptSecrets";

/** The two secrets the settings keep in the keyring, each named as its field's notice needs. */
export type SecretKind = "key" | "password";

const texts: Record<SecretKind, { session: string; unremoved: string; stale: string; unreadable: string }> = {
  key: {
    unremoved: "L'ancienne clé n'a pas pu être retirée du trousseau du système ; elle ne sera pas réutilisée.",
    session: "Clé gardée pour cette session seulement : le trousseau du système ne l'a pas enregistrée.",
    stale:
      "La dernière clé saisie n'avait pas pu être enregistrée dans le trousseau : l'ancienne clé qu'il contenait n'est pas utilisée et a été retirée. Saisissez la clé à nouveau.",
    unreadable: "La clé enregistrée n'a pas pu être lue dans le trousseau du système.",
  },
  password: {
    unremoved: "L'ancien mot de passe n'a pas pu être retiré du trousseau du système ; il ne sera pas réutilisé.",
    session: "Mot de passe gardé pour cette session seulement : le trousseau du système ne l'a pas enregistré.",
    stale:
      "Le dernier mot de passe saisi n'avait pas pu être enregistré dans le trousseau : l'ancien mot de passe qu'il contenait n'est pas utilisé et a été retiré. Saisissez le mot de passe à nouveau.",
    unreadable: "Le mot de passe enregistré n'a pas pu être lu dans le trousseau du système.",
  },
};

/** The notice in words, the host's own reason after it; null when there is nothing to say. */
export function secretNoticeText(kind: SecretKind, notice: SecretNotice): string | null {
  if (!notice) return null;
  const t = texts[kind];
  if (notice.kind === "stale") return t.stale;
  return `${t[notice.kind]} ${notice.reason}`;
}

export function useSecretNotice(store: SecretNoticeStore): SecretNotice {
  const [notice, setNotice] = useState(store.get());
  useEffect(() => {
    setNotice(store.get());
    return store.subscribe(setNotice);
  }, [store]);
  return notice;
}

/** Under the secret's field: what became of it, when the keyring did not simply keep it. */
export function SecretNoticeLine({ kind, store }: { kind: SecretKind; store: SecretNoticeStore }) {
  const text = secretNoticeText(kind, useSecretNotice(store));
  return text ? (
    <p className="secret-notice" role="status">
      {text}
    </p>
  ) : null;
}
