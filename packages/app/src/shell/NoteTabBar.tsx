import type { KeyboardEvent } from "react";
import { PlusIcon, XIcon } from "../ui/icons";
import { keyHint } from "../ui/platform";
import { NoteIcon } from "../views/icons/NoteIcon";
import { shownTitle } from "../ui/noteTitle";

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
  return shownTitle(tab.title);
}

/** The tab a key moves to from `at` among `count` tabs (Left and Right round the ends), or null. */
export function tabKeyTarget(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  if (key === "ArrowRight") return (at + 1) % count;
  if (key === "ArrowLeft") return (at - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

/**
 * The strip is one stop of the Tab key (the active tab); the arrows, Home and End go from tab to tab and
 * open the one they reach, Delete closes the focused one.
 */
export function NoteTabBar({ tabs, active, onSelect, onClose, onAdd }: NoteTabBarProps) {
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const tab = (e.target as HTMLElement).closest<HTMLElement>(".note-tab");
    if (!tab || e.altKey || e.ctrlKey || e.metaKey) return;
    const strip = e.currentTarget;
    const at = [...strip.querySelectorAll(".note-tab")].indexOf(tab);
    const focusTab = (i: number) => requestAnimationFrame(() => document.querySelectorAll<HTMLElement>(".note-tabs .note-tab")[i]?.focus());
    if (e.key === "Delete") {
      e.preventDefault();
      onClose(at);
      focusTab(Math.min(at, tabs.length - 2));
      return;
    }
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onSelect(at);
      return;
    }
    const next = tabKeyTarget(e.key, at, tabs.length);
    if (next === null) return;
    e.preventDefault();
    onSelect(next);
    strip.querySelectorAll<HTMLElement>(".note-tab")[next]?.focus();
    focusTab(next); // drawn again for the note it opens
  };
  return (
    <div className="note-tabs" role="tablist" aria-label="Onglets de notes" onKeyDown={onKeyDown}>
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
            tabIndex={i === active ? 0 : -1}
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
              tabIndex={-1}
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
