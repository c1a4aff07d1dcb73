import { useEffect, useRef, useState, type ReactNode } from "react";
import { XIcon } from "../ui/icons";
import { isWeb } from "../ui/platform";
import { useReturnFocus } from "../ui/useReturnFocus";
import { AccountTab } from "./AccountTab";
import { aiEnabled } from "../ai/aiSettings";
import { AiTab } from "./AiTab";
import { AppearanceTab } from "./AppearanceTab";
import { GeneralTab } from "./GeneralTab";
import { SyncTab } from "./SyncTab";
import "./settings.css";

interface TabDef {
  id: string;
  label: string;
  body: () => ReactNode;
}

const tabs: readonly TabDef[] = [
  { id: "general", label: "Général", body: () => <GeneralTab /> },
  { id: "appearance", label: "Apparence", body: () => <AppearanceTab /> },
  // Listed in every build; a build without the assistant shows it empty.
  { id: "ai", label: "Intelligence artificielle", body: () => (aiEnabled ? <AiTab /> : null) },
  { id: "sync", label: isWeb ? "Compte" : "Synchronisation", body: () => (isWeb ? <AccountTab /> : <SyncTab />) },
];

/** A tab this dialog does not have (yet) opens on the appearance tab rather than on nothing. */
function startingTab(initialTab: string | undefined): string {
  return tabs.some((t) => t.id === initialTab) ? initialTab! : "appearance";
}

export interface SettingsDialogProps {
  initialTab?: string;
  onClose: () => void;
}

/**
 * One modal for the user's settings. It keeps none of its own: each tab reads and writes its owner's
 * store, so closing only unmounts it.
 */
export function SettingsDialog({ initialTab = "appearance", onClose }: SettingsDialogProps) {
  const [tab, setTab] = useState(() => startingTab(initialTab));
  const cardRef = useRef<HTMLDivElement>(null);
  useReturnFocus(cardRef);
  const current = tabs.find((t) => t.id === tab) ?? tabs[1]!;

  useEffect(() => {
    cardRef.current?.focus();
  }, []);

  // Leaving the focused field first lets it save (the display name saves on blur) before the unmount.
  const close = () => {
    const active = document.activeElement;
    if (active instanceof HTMLElement && cardRef.current?.contains(active)) active.blur();
    onClose();
  };

  return (
    <div className="modal-backdrop" onClick={close}>
      <div
        ref={cardRef}
        className="settings"
        role="dialog"
        aria-modal="true"
        aria-label="Réglages"
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            close();
          }
        }}
      >
        <div className="settings-header">
          <h2>Réglages</h2>
          <button type="button" className="icon-btn" aria-label="Fermer" title="Fermer" onClick={close}>
            <XIcon />
          </button>
        </div>
        <div className="settings-tabs" role="tablist">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              id={`settings-tab-${t.id}`}
              aria-selected={t.id === tab}
              aria-controls="settings-body"
              className={t.id === tab ? "active" : undefined}
              data-label={t.label}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <div className="settings-body" id="settings-body" role="tabpanel" aria-labelledby={`settings-tab-${tab}`}>
          {current.body()}
        </div>
      </div>
    </div>
  );
}
