import { createFolder, createNote } from "../../store";
import { Logo } from "../../ui/brand";
import { promptDialog } from "../../ui/dialogs";
import { FolderPlusIcon, PlusIcon, SearchIcon, XIcon } from "../../ui/icons";
import { keyHint } from "../../ui/platform";
import { isSyncHalted, useSyncStatus } from "../../sync/session";
import { syncAwaitsPassword } from "../../sync/settings";
import { syncLabel } from "./syncLabel";

interface SidebarHeaderProps {
  query: string;
  onQueryChange: (query: string) => void;
  onOpenNote: (id: string) => void;
}

/** The sidebar's top: the brand with the sync state, new note and new folder, and the search box. */
export function SidebarHeader({ query, onQueryChange, onOpenNote }: SidebarHeaderProps) {
  const syncStatus = useSyncStatus();
  const syncText = syncLabel(syncStatus, isSyncHalted(), syncAwaitsPassword());
  return (
    <>
      <div className="sidebar-header">
        <div className="brand">
          <Logo size="sm" app="notes" stacked />
          <span className={`sync-dot ${syncStatus === "off" && syncAwaitsPassword() ? "connecting" : syncStatus}`} title={syncText} aria-label={syncText} />
        </div>
        <div className="sidebar-header-actions">
          <button
            type="button"
            className="icon-btn"
            title={`Nouvelle note (${keyHint("⌘N")})`}
            aria-label="Nouvelle note"
            onClick={() => onOpenNote(createNote())}
          >
            <PlusIcon />
          </button>
          <button
            type="button"
            className="icon-btn"
            title="Nouveau dossier"
            aria-label="Nouveau dossier"
            onClick={async () => {
              const name = (await promptDialog({ title: "Nouveau dossier", placeholder: "Nom du dossier" }))?.trim();
              if (name) createFolder(name, null);
            }}
          >
            <FolderPlusIcon />
          </button>
        </div>
      </div>
      <div className="search-box">
        <span className="search-icon">
          <SearchIcon width={14} />
        </span>
        <input
          type="search"
          placeholder="Rechercher…  (#tag pour filtrer)"
          aria-label="Recherche plein texte"
          value={query}
          onChange={(e) => onQueryChange(e.target.value)}
        />
        {query !== "" ? (
          <button type="button" className="icon-btn clear-btn" aria-label="Effacer la recherche" onClick={() => onQueryChange("")}>
            <XIcon width={14} />
          </button>
        ) : null}
      </div>
    </>
  );
}
