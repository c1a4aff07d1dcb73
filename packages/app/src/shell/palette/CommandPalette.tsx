import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { flushSync } from "react-dom";
import { listNotes } from "../../store";
import { SearchIcon } from "../../ui/icons";
import { useReturnFocus } from "../../ui/useReturnFocus";
import { rankPaletteRows, type PaletteCommand, type PaletteRow } from "./ranking";
import "./palette.css";

export interface CommandPaletteProps {
  commands: PaletteCommand[];
  onOpenNote: (id: string) => void;
  onClose: () => void;
}

/** One search over the live notes and the app's commands, driven from the keyboard. */
export function CommandPalette({ commands, onOpenNote, onClose }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const backdropRef = useRef<HTMLDivElement>(null);
  useReturnFocus(backdropRef);

  // The notes are read when the palette opens and again on each new query, not on every workspace change.
  const [notes, setNotes] = useState(listNotes);
  const rows = useMemo(
    () => rankPaletteRows(query, notes, commands, onOpenNote, Date.now()),
    [query, notes, commands, onOpenNote],
  );
  const current = Math.min(selected, rows.length - 1);

  useEffect(() => inputRef.current?.focus(), []);
  useEffect(() => {
    listRef.current?.querySelector(".palette-row.selected")?.scrollIntoView?.({ block: "nearest" });
  }, [current]);

  // The palette is gone and the focus back where the user was before the row runs: a command that looks
  // at the focus (a PDF export keeps the editor's, a dialog returns to its opener) finds the user's place,
  // not this field about to disappear.
  const run = (row: PaletteRow) => {
    flushSync(onClose);
    row.run();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        setSelected(Math.max(0, Math.min(current + 1, rows.length - 1)));
        break;
      case "ArrowUp":
        e.preventDefault();
        setSelected(Math.max(0, current - 1));
        break;
      case "Enter":
        if (current >= 0) {
          e.preventDefault();
          run(rows[current]);
        }
        break;
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        onClose();
        break;
    }
  };
  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose();
  };

  return (
    <div ref={backdropRef} className="modal-backdrop" onMouseDown={onBackdropPress}>
      <div className="palette" role="dialog" aria-modal="true" aria-label="Palette de commandes">
        <div className="palette-input">
          <SearchIcon />
          <input
            ref={inputRef}
            type="text"
            value={query}
            placeholder="Chercher une note ou une commande…"
            aria-label="Palette de commandes"
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => {
              setQuery(e.target.value);
              setNotes(listNotes());
              setSelected(0);
            }}
            onKeyDown={onKeyDown}
          />
          <kbd>esc</kbd>
        </div>
        <div className="palette-list" ref={listRef}>
          {rows.length === 0 ? <div className="empty-hint">Aucun résultat.</div> : null}
          {rows.map((row, i) => (
            <button
              key={row.key}
              type="button"
              tabIndex={-1}
              className={i === current ? "palette-row selected" : "palette-row"}
              onMouseMove={() => {
                if (i !== current) setSelected(i);
              }}
              onClick={() => run(row)}
            >
              <span className="palette-icon">{row.icon}</span>
              <span className="palette-label">{row.label}</span>
              {row.hint ? <span className="palette-hint">{row.hint}</span> : null}
              {row.shortcut ? <kbd>{row.shortcut}</kbd> : null}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
