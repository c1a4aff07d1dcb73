import { useEffect, useRef, useState } from "react";
import { frenchDate, orderedDates, parseFrenchDate } from "./dateEntry";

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
        <input
          type="date"
          className="kanban-date-picker"
          aria-label={`Choisir la date : ${label.toLowerCase()}`}
          title="Choisir dans le calendrier"
          value={value}
          tabIndex={-1}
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
