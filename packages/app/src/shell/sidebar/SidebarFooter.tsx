import { effectiveTheme, updatePrefs, type DisplayPrefs } from "../../styles/prefs";
import { DeleteButton } from "../../ui/DeleteButton";
import { CommandIcon, MoonIcon, SunIcon, Trash2Icon } from "../../ui/icons";
import { keyHint } from "../../ui/platform";
import { selectionDeletion } from "../../views/noteCommands";
import { selectionBarText } from "./selection";

/** Under a non-empty selection: its count, "Désélectionner" and "Supprimer". */
export function SelectionBar({ selection, onClear }: { selection: ReadonlySet<string>; onClear: () => void }) {
  return (
    <div className="selection-bar">
      <span className="sel-count">{selectionBarText(selection)}</span>
      <span className="spacer" />
      <button type="button" className="sel-btn" title="Désélectionner (Échap)" onClick={onClear}>
        Désélectionner
      </button>
      <DeleteButton className="sel-btn danger" title="Supprimer la sélection (Suppr)" deletion={() => selectionDeletion(selection)} onDeleted={onClear}>
        <Trash2Icon /> Supprimer
      </DeleteButton>
    </div>
  );
}

/** The sidebar's foot: the theme switch and the command palette. */
export function SidebarFooter({ prefs, onOpenPalette }: { prefs: DisplayPrefs; onOpenPalette: () => void }) {
  const dark = effectiveTheme(prefs) === "dark";
  return (
    <div className="sidebar-footer">
      <button
        type="button"
        className="icon-btn"
        title={dark ? "Thème clair" : "Thème sombre"}
        aria-label="Basculer le thème"
        onClick={() => updatePrefs({ theme: dark ? "light" : "dark" })}
      >
        {dark ? <SunIcon /> : <MoonIcon />}
      </button>
      <button type="button" className="icon-btn" title={`Palette de commandes (${keyHint("⌘K")})`} aria-label="Palette de commandes" onClick={onOpenPalette}>
        <CommandIcon />
      </button>
    </div>
  );
}
