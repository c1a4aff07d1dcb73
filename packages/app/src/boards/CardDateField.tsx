import { useEffect, useRef, useState } from "react";
import { frenchDate, orderedDates, parseFrenchDate } from "./dateEntry";

/**
 * Opens the calendar of the hidden date input. A page that cannot open it (no showPicker, or refused)
 * still answers the click: the typed field takes the focus with its text selected, ready to be typed over.
 */
export function openPicker(picker: HTMLInputElement | null, typed: HTMLInputElement | null): boolean {
  try {
    if (picker && typeof picker.showPicker === "function") {
      picker.showPicker();
      return true;
    }
  } catch {
    // Refused (no user activation, or not supported for this input): fall through to the typed field.
  }
  typed?.focus();
  typed?.select();
  return false;
}

function CalendarGlyph() {
  return (
    <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true" focusable="false">
      <rect x="2" y="3" width="12" height="11" rx="1.5" fill="none" stroke="currentColor" strokeWidth="1.4" />
      <path d="M2 6.5h12M5.5 1.5v3M10.5 1.5v3" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
      <path d="M5 9h1.5M7.3 9h1.5M9.6 9h1.5M5 11.5h1.5M7.3 11.5h1.5" stroke="currentColor" strokeWidth="1.2" />
    </svg>
  );
}

interface CardDateFieldProps {
  label: string;
  field: "start" | "due";
  /** The stored date (ISO) and the other end of the card's span. */
  value: string;
  other: string;
  onWrite: (iso: string) => void;
}

/**
 * A card date that can be typed (jj/mm/aaaa) or picked. What was typed is written when the field is left
 * or Enter is pressed; a text that is not a date stays in the field with a French message and writes
 * nothing. A date changed elsewhere shows as soon as the field is not being edited.
 */
export function CardDateField({ label, field, value, other, onWrite }: CardDateFieldProps) {
  const [text, setText] = useState(() => frenchDate(value));
  const [error, setError] = useState<string | null>(null);
  const editing = useRef(false);
  const typed = useRef<HTMLInputElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  // Only a new stored date replaces the text: leaving a field whose text was refused keeps that text.
  useEffect(() => {
    if (editing.current) return;
    setText(frenchDate(value));
    setError(null);
  }, [value]);

  const commit = (typed: string) => {
    const entry = parseFrenchDate(typed);
    const problem = entry.ok ? orderedDates(field, entry.iso, other) : entry.message;
    setError(problem);
    if (problem || !entry.ok) return;
    setText(frenchDate(entry.iso));
    if (entry.iso !== value) onWrite(entry.iso);
  };

  const id = `card-date-${field}`;
  return (
    <label className="kanban-date-field" htmlFor={id}>
      {label}
      <span className="kanban-date-inputs">
        <input
          ref={typed}
          id={id}
          type="text"
          inputMode="numeric"
          placeholder="jj/mm/aaaa"
          value={text}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `${id}-error` : undefined}
          onFocus={() => void (editing.current = true)}
          onChange={(e) => setText(e.target.value)}
          onBlur={(e) => {
            editing.current = false;
            commit(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") commit(e.currentTarget.value);
          }}
        />
        <button
          type="button"
          className="kanban-date-picker"
          aria-label={`Choisir la date : ${label.toLowerCase()}`}
          title="Choisir dans le calendrier"
          onClick={() => openPicker(picker.current, typed.current)}
        >
          <CalendarGlyph />
        </button>
        {/* The browser's own date input only lends its calendar: squeezed to a button it draws its own
            clipped text, so it stays out of sight and out of the Tab order (the typed field is reachable). */}
        <input
          ref={picker}
          type="date"
          className="kanban-date-native"
          aria-hidden="true"
          tabIndex={-1}
          value={value}
          onChange={(e) => commit(frenchDate(e.target.value))}
        />
      </span>
      {error ? (
        <span className="kanban-date-error" id={`${id}-error`} role="alert">
          {error}
        </span>
      ) : null}
    </label>
  );
}
