import { useState } from "react";
import { appendChecklistItem, listChecklist, toggleChecklistItem } from "./checklist";

/** The sub-tasks of a card's description: their progress, a box to tick each, a field to add one. */
export function CardChecklist({ content, onWrite }: { content: string; onWrite: (content: string) => void }) {
  const [newTask, setNewTask] = useState("");
  const items = listChecklist(content);
  const done = items.filter((i) => i.done).length;
  return (
    <div className="kanban-editor-checklist">
      <div className="kanban-check-head">
        Sous-tâches{" "}
        {items.length > 0 ? (
          <em>
            {done}/{items.length}
          </em>
        ) : null}
      </div>
      {items.length > 0 ? (
        <div className="kanban-check-bar">
          <div style={{ width: `${(done / items.length) * 100}%` }} />
        </div>
      ) : null}
      {items.map((item) => (
        <label key={item.index} className={item.done ? "kanban-check-item done" : "kanban-check-item"}>
          <input type="checkbox" checked={item.done} onChange={() => onWrite(toggleChecklistItem(content, item.index))} />
          <span>{item.text}</span>
        </label>
      ))}
      <input
        className="kanban-check-add"
        placeholder="+ Ajouter une sous-tâche"
        aria-label="Ajouter une sous-tâche"
        value={newTask}
        onChange={(e) => setNewTask(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          if (!newTask.trim()) return;
          onWrite(appendChecklistItem(content, newTask));
          setNewTask("");
        }}
      />
    </div>
  );
}
