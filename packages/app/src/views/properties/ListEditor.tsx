import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { findOrCreateNoteByTitle, isWikiLinkValue, listNotes } from "../../store";
import { LinkIcon, XIcon } from "../../ui/icons";
import { isLinkMode, linkChipTarget, linkChipText, suggestionQuery, suggestionsFor } from "./propertyEdits";
import { shownTitle } from "../../ui/noteTitle";

export interface ListEditorProps {
  propKey: string;
  items: string[];
  onValue: (items: string[]) => void;
  onNavigate: (noteId: string) => void;
}

/** Chips for a list's items and a field that appends one, with note suggestions for links. */
export function ListEditor({ propKey, items, onValue, onNavigate }: ListEditorProps) {
  const [draft, setDraft] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [dismissed, setDismissed] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const query = !dismissed && isLinkMode(propKey, items, draft) ? suggestionQuery(draft) : "";
  // Listed again when the field's text changes, not each time the note's text does.
  const suggestions = useMemo(() => suggestionsFor(query, listNotes), [query]);

  const commit = () => {
    const item = draft.trim();
    if (item === "") return;
    setDraft("");
    onValue([...items, item]);
  };
  const pick = (title: string) => {
    setDraft("");
    setHighlight(0);
    onValue([...items, `[[${title}]]`]);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (suggestions.length > 0 && ["ArrowDown", "ArrowUp", "Enter", "Escape"].includes(e.key)) {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "ArrowDown") setHighlight((h) => (h + 1 >= suggestions.length ? 0 : h + 1));
      else if (e.key === "ArrowUp") setHighlight((h) => (h - 1 < 0 ? suggestions.length - 1 : h - 1));
      else if (e.key === "Enter") pick(String(suggestions[Math.min(highlight, suggestions.length - 1)].title ?? ""));
      else setDismissed(true);
      return;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      commit();
    } else if (e.key === "Backspace" && draft === "" && items.length > 0) {
      e.preventDefault();
      onValue(items.slice(0, -1));
    }
  };

  return (
    <div className="props-value props-list" onClick={() => field.current?.focus()}>
      {items.map((item, i) => {
        const link = isWikiLinkValue(item);
        return (
          <span key={`${i}:${item}`} className={link ? "props-chip link" : "props-chip"}>
            {link ? (
              <a
                href="#"
                className="props-chip-link"
                onClick={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  onNavigate(findOrCreateNoteByTitle(linkChipTarget(item)));
                }}
              >
                {linkChipText(item)}
              </a>
            ) : (
              <span>{item}</span>
            )}
            <button
              type="button"
              className="props-chip-remove"
              title="Retirer"
              aria-label={`Retirer ${item}`}
              onClick={(e) => {
                e.stopPropagation();
                onValue(items.filter((_x, j) => j !== i));
              }}
            >
              <XIcon width={11} />
            </button>
          </span>
        );
      })}
      <input
        ref={field}
        className="props-list-input"
        placeholder={items.length === 0 ? "Ajouter… (3 lettres = suggestions de notes)" : "+"}
        value={draft}
        onChange={(e) => {
          setDraft(e.target.value);
          setHighlight(0);
          setDismissed(false);
        }}
        onKeyDown={onKeyDown}
        onBlur={commit}
      />
      {suggestions.length > 0 ? (
        <div className="props-suggest" role="listbox" aria-label="Notes correspondantes">
          {suggestions.map((note, i) => (
            <button
              type="button"
              key={note.id}
              role="option"
              aria-selected={i === highlight}
              className={i === highlight ? "selected" : undefined}
              onMouseEnter={() => setHighlight(i)}
              onMouseDown={(e) => {
                // Picked on press, so the field keeps the focus and does not commit its draft.
                e.preventDefault();
                pick(String(note.title ?? ""));
              }}
            >
              <LinkIcon width={13} /> {shownTitle(note.title)}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
