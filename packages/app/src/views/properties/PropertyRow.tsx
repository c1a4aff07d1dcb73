import type { KeyboardEvent } from "react";
import { inferPropertyType, type PropertyValue } from "../../store";
import { LinkIcon, XIcon } from "../../ui/icons";
import { ListEditor } from "./ListEditor";
import { isLinkList } from "./propertyEdits";
import { propertyTypeIcons } from "./typeIcons";

export interface PropertyRowProps {
  prop: { key: string; value: PropertyValue };
  onValue: (value: PropertyValue) => void;
  onRename: (key: string) => void;
  onRemove: () => void;
  onNavigate: (noteId: string) => void;
}

const blurOnEnter = (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === "Enter") {
    e.preventDefault();
    e.currentTarget.blur();
  }
};

function ValueEditor({ prop, onValue, onNavigate }: Pick<PropertyRowProps, "prop" | "onValue" | "onNavigate">) {
  const { key, value } = prop;
  const shown = value === null ? "" : String(value);
  switch (inferPropertyType(value)) {
    case "checkbox":
      return (
        <input
          type="checkbox"
          className="props-value props-check"
          aria-label={key}
          checked={value === true}
          onChange={(e) => onValue(e.target.checked)}
        />
      );
    case "number":
      return (
        <input
          // Rebuilt from the stored value whenever it changes.
          key={shown}
          type="number"
          className="props-value"
          aria-label={key}
          defaultValue={shown}
          onKeyDown={blurOnEnter}
          onBlur={(e) => {
            const text = e.currentTarget.value.trim();
            const n = Number(text);
            // A field the browser cannot read as a number keeps the stored value rather than losing it.
            onValue(text === "" ? null : Number.isFinite(n) ? n : value);
          }}
        />
      );
    case "date":
      return (
        <input
          type="date"
          className="props-value"
          aria-label={key}
          value={shown}
          onChange={(e) => onValue(e.target.value === "" ? null : e.target.value)}
        />
      );
    case "list":
      return <ListEditor propKey={key} items={value as string[]} onValue={onValue} onNavigate={onNavigate} />;
    default:
      return (
        <input
          key={shown}
          className="props-value"
          aria-label={key}
          placeholder="Vide"
          defaultValue={shown}
          onKeyDown={blurOnEnter}
          onBlur={(e) => {
            const text = e.currentTarget.value;
            if (text !== shown) onValue(text === "" ? null : text);
          }}
        />
      );
  }
}

/** One property: its type icon, its name, the editor for its value and a remove button. */
export function PropertyRow({ prop, onValue, onRename, onRemove, onNavigate }: PropertyRowProps) {
  const type = inferPropertyType(prop.value);
  const Icon = isLinkList(prop.value) ? LinkIcon : propertyTypeIcons[type];
  return (
    <div className="props-row">
      <span className="props-icon" title={`Type : ${type}`}>
        <Icon width={14} />
      </span>
      <input
        className="props-key"
        aria-label="Nom de la propriété"
        defaultValue={prop.key}
        onKeyDown={blurOnEnter}
        onBlur={(e) => {
          const input = e.currentTarget;
          if (input.value.trim() === "") input.value = prop.key; // a blank name renames nothing
          else if (input.value.trim() !== prop.key) onRename(input.value);
        }}
      />
      <ValueEditor prop={prop} onValue={onValue} onNavigate={onNavigate} />
      <button type="button" className="icon-btn props-remove" title="Retirer la propriété" aria-label="Retirer" onClick={onRemove}>
        <XIcon width={14} />
      </button>
    </div>
  );
}
