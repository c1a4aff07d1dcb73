import { useRef, useState } from "react";

/** Enter adds and stays open for the next card; leaving adds what was typed and closes; Escape drops it. */
export function AddCardField({ onAdd, onClose }: { onAdd: (title: string) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  const latest = useRef("");
  latest.current = text;
  const add = () => {
    if (latest.current.trim()) onAdd(latest.current);
    latest.current = "";
    setText("");
  };
  return (
    <form
      className="kanban-add-card"
      onSubmit={(e) => {
        e.preventDefault();
        add();
      }}
    >
      <input
        autoFocus
        value={text}
        placeholder="Titre de la carte"
        aria-label="Titre de la carte"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            latest.current = "";
            setText("");
            onClose();
          }
        }}
        onBlur={() => {
          add();
          onClose();
        }}
      />
    </form>
  );
}
