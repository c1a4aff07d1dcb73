import { boardColor, labelColorKeys } from "./colors";
import type { CardLabel } from "./records";

/** The card's labels, each with its text editable and a button to remove it, and a swatch per colour to add one. */
export function CardLabels({ labels, onWrite }: { labels: CardLabel[]; onWrite: (labels: CardLabel[]) => void }) {
  return (
    <div className="kanban-editor-labels">
      {labels.map((label, i) => (
        <span key={i} className="kanban-label editing" style={{ background: boardColor(label.color, "var(--fg-faint)") }}>
          <input
            value={label.text}
            placeholder="étiquette"
            aria-label="Texte de l'étiquette"
            onChange={(e) => onWrite(labels.map((l, j) => (j === i ? { ...l, text: e.target.value } : l)))}
          />
          <button type="button" aria-label="Retirer l'étiquette" onClick={() => onWrite(labels.filter((_, j) => j !== i))}>
            ×
          </button>
        </span>
      ))}
      <span className="kanban-label-add">
        {labelColorKeys.map((key) => (
          <button
            key={key}
            type="button"
            className="kanban-swatch sm"
            style={{ background: boardColor(key) }}
            title={`Ajouter une étiquette ${key}`}
            aria-label={`Ajouter une étiquette ${key}`}
            onClick={() => onWrite([...labels, { color: key, text: "" }])}
          />
        ))}
      </span>
    </div>
  );
}
