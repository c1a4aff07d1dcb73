import { useState } from "react";
import type { PropertyType } from "../../store";
import { XIcon } from "../../ui/icons";
import { propertyTypeIcons } from "./typeIcons";

export interface AddPropertyFormProps {
  onSubmit: (name: string, type: PropertyType) => void;
  onCancel: () => void;
}

const typeChoices: ReadonlyArray<[PropertyType, string]> = [
  ["text", "Texte"],
  ["number", "Nombre"],
  ["date", "Date"],
  ["checkbox", "Case à cocher"],
  ["list", "Liste"],
];

/** The row that names a new property and picks its type. */
export function AddPropertyForm({ onSubmit, onCancel }: AddPropertyFormProps) {
  const [name, setName] = useState("");
  const [type, setType] = useState<PropertyType>("text");
  const Icon = propertyTypeIcons[type];
  return (
    <div className="props-row props-row-new">
      <span className="props-icon">
        <Icon width={14} />
      </span>
      <input
        className="props-key"
        autoFocus
        placeholder="Nom de la propriété"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            onSubmit(name, type);
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      <select
        className="props-type"
        aria-label="Type de la propriété"
        value={type}
        onChange={(e) => setType(e.target.value as PropertyType)}
      >
        {typeChoices.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <button type="button" className="ghost-btn small" onClick={() => onSubmit(name, type)}>
        Ajouter
      </button>
      <button type="button" className="icon-btn props-remove" title="Annuler" aria-label="Annuler" onClick={onCancel}>
        <XIcon width={14} />
      </button>
    </div>
  );
}
