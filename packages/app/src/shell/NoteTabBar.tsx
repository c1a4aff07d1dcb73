import type { ReactNode } from "react";
import { PlusIcon, XIcon } from "./icons";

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
  /** Draws a note's icon; joins when the note icons land. */
  renderIcon?: (icon: string) => ReactNode;
}

function tabTitle(tab: TabEntryView): string {
  if (tab.noteId === null) return "Nouvel onglet";
  return tab.title || "Sans titre";
}

export function NoteTabBar({ tabs, active, onSelect, onClose, onAdd, renderIcon }: NoteTabBarProps) {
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
            {tab.icon && renderIcon ? <span className="note-tab-icon">{renderIcon(tab.icon)}</span> : null}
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
      <button type="button" className="note-tabs-add" title="Nouvel onglet (⌘T)" aria-label="Nouvel onglet" onClick={onAdd}>
        <PlusIcon />
      </button>
    </div>
  );
}
