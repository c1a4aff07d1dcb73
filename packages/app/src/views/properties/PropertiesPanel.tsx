import { useMemo, useState } from "react";
import { parseFrontmatter, type FrontmatterEntry } from "../../store";
import { DisclosureChevron, PlusIcon } from "../../shell/icons";
import { AddPropertyForm } from "./AddPropertyForm";
import { PropertyRow } from "./PropertyRow";
import { withAdded, withKey, withValue, without, writeProperties } from "./propertyEdits";
import "./properties.css";

export interface PropertiesPanelProps {
  noteId: string;
  /** The note's current text; the panel shows a fresh parse of it. */
  content: string;
  onNavigate: (noteId: string) => void;
  readMode: boolean;
}

/**
 * The note's front-matter properties as a small form. Every edit rewrites the whole block from the
 * parse of the current text, so what shows is always what the text says.
 */
export function PropertiesPanel({ noteId, content, onNavigate, readMode }: PropertiesPanelProps) {
  const parsed = useMemo(() => parseFrontmatter(content), [content]);
  const [collapsed, setCollapsed] = useState(false);
  const [adding, setAdding] = useState(false);

  const write = (entries: FrontmatterEntry[] | null) => {
    if (entries) writeProperties(noteId, entries);
  };
  const addButton = (
    <button type="button" className="props-add" onClick={() => setAdding(true)}>
      <PlusIcon width={14} /> Ajouter une propriété
    </button>
  );

  if (!parsed.exists && !adding) {
    return readMode ? null : <div className="props-panel props-panel-seed">{addButton}</div>;
  }

  const { entries } = parsed;
  const count = entries.filter((entry) => entry.kind === "prop").length;
  return (
    <section className="props-panel" aria-label="Propriétés de la note">
      <button type="button" className="props-head" aria-expanded={!collapsed} onClick={() => setCollapsed((c) => !c)}>
        <DisclosureChevron open={!collapsed} width={14} />
        Propriétés
        {collapsed && count > 0 ? <span className="props-count">{count}</span> : null}
      </button>
      {collapsed ? null : (
        <div className="props-rows">
          {entries.map((entry, i) =>
            entry.kind === "prop" ? (
              <PropertyRow
                key={`${i}:${entry.prop.key}`}
                prop={entry.prop}
                onValue={(value) => write(withValue(entries, i, value))}
                onRename={(key) => write(withKey(entries, i, key))}
                onRemove={() => write(without(entries, i))}
                onNavigate={onNavigate}
              />
            ) : null,
          )}
          {adding ? (
            <AddPropertyForm
              onSubmit={(name, type) => {
                setAdding(false);
                write(withAdded(entries, name, type));
              }}
              onCancel={() => setAdding(false)}
            />
          ) : (
            addButton
          )}
        </div>
      )}
    </section>
  );
}
