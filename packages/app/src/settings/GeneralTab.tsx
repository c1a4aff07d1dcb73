import { useState } from "react";
import { getDisplayNameOverride, getOsUserName, setDisplayNameOverride, useDisplayName } from "../store/displayName";
import { Note } from "./controls";

/** The display name: typed freely, saved when the field is left (Enter leaves it). */
export function GeneralTab() {
  const [text, setText] = useState(getDisplayNameOverride);
  // Subscribing re-renders when the host's session name arrives, so the hints pick it up.
  useDisplayName();
  const osName = getOsUserName();

  const save = () => {
    setDisplayNameOverride(text);
    setText(getDisplayNameOverride());
  };

  return (
    <>
      <Note>
        Votre nom s'affiche auprès des collaborateurs quand la synchronisation temps réel est active. Par défaut, il
        est repris du <strong>nom de session</strong> de votre ordinateur ; vous pouvez le remplacer ci-dessous. Il
        reste sur cet appareil.
      </Note>
      <label className="field">
        <span>Nom affiché</span>
        <input
          type="text"
          spellCheck={false}
          value={text}
          placeholder={osName ? `${osName} (nom de session)` : "Automatique"}
          onChange={(e) => setText(e.currentTarget.value)}
          onBlur={save}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              e.currentTarget.blur();
            }
          }}
        />
      </label>
      <Note>
        Laissez le champ vide pour revenir automatiquement au nom de session
        {osName ? (
          <>
            {" ("}
            <strong>{osName}</strong>
            {")"}
          </>
        ) : null}
        .
      </Note>
    </>
  );
}
