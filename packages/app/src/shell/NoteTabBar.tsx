import { PlusIcon, XIcon } from "../ui/icons";
import { keyHint } from "../ui/platform";
import { NoteIcon } from "../views/icons/NoteIcon";

export interface TabEntryView {
  noteId: string | null;
  title: string;
  icon?: string;
}

export interface NoteTabBarProps {
  tabs: TabEntryView[];
  active: number;
  onSelect: (index: number) => void;
  onClose: (index: number) => void;
  onAdd: () => void;
}

function tabTitle(tab: TabEntryView): string {
  if (tab.noteId === null) return "Nouvel onglet";
  return tab.title || "Sans titre";
}

export function NoteTabBar({ tabs, active, onSelect, onClose, onAdd }: NoteTabBarProps) {
  return (
    <div className="note-tabs" role="tablist" aria-label="Onglets de notes">
      {tabs.map((tab, i) => {
        const title = tabTitle(tab);
        const classes = ["note-tab"];
        if (i === active) classes.push("active");
        if (tab.noteId === null) classes.push("empty");
        return (
          <div
            key={i}
            role="tab"
            aria-selected={i === active}
            className={classes.join(" ")}
            title={title}
            onClick={() => onSelect(i)}
            onMouseDown={(e) => {
              if (e.button !== 1) return;
              e.preventDefault(); // no autoscroll
              onClose(i);
            }}
          >
            <NoteIcon icon={tab.icon} size={14} className="note-tab-icon" />
            <span className="note-tab-title">{title}</span>
            <button
              type="button"
              className="note-tab-close"
              aria-label="Fermer l'onglet"
              onClick={(e) => {
                e.stopPropagation();
                onClose(i);
              }}
            >
              <XIcon />
            </button>
          </div>
        );
      })}
      <button type="button" className="note-tabs-add" title={`Nouvel onglet (${keyHint("⌘T")})`} aria-label="Nouvel onglet" onClick={onAdd}>
        <PlusIcon />
      </button>
    </div>
  );
}
