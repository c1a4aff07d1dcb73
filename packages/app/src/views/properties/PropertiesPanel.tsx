import { useEffect, useMemo, useRef, useState } from "react";
import { addedLines, emptyBlockRemoval, frontmatterRepairs, parseFrontmatter, rewrapAdded, type PropertyEdit } from "../../store";
import { DisclosureChevron, PlusIcon } from "../../ui/icons";
import { AddPropertyForm } from "./AddPropertyForm";
import { keptAsWritten, type KeptProperty } from "./keptAsWritten";
import { PropertyRow } from "./PropertyRow";
import { addedProperty, editProperty, propertyName, removeEmptyBlock, repairProperties, rewrapAddedProperty } from "./propertyEdits";
import "./properties.css";

export interface PropertiesPanelProps {
  noteId: string;
  /** The note's current text; the panel shows a fresh parse of it. */
  content: string;
  onNavigate: (noteId: string) => void;
  readMode: boolean;
}

/**
 * The note's front-matter properties as a small form. What shows is always a parse of the current
 * text, and every edit changes the lines of one property in the text.
 */
export function PropertiesPanel({ noteId, content, onNavigate, readMode }: PropertiesPanelProps) {
  const parsed = useMemo(() => parseFrontmatter(content), [content]);
  const [collapsed, setCollapsed] = useState(false);
  const [adding, setAdding] = useState(false);
  const panelRef = useRef<HTMLElement & HTMLDivElement>(null);
  // Where the keys go once the add form closes: the added property's value, or back to the add button.
  const [focusAfterAdd, setFocusAfterAdd] = useState<{ key: string | null } | null>(null);
  useEffect(() => {
    if (!focusAfterAdd || !panelRef.current) return;
    const target = focusAfterAddTarget(panelRef.current, focusAfterAdd.key);
    if (!target) return; // the new row is drawn with the next text
    target.focus();
    setFocusAfterAdd(null);
  }, [focusAfterAdd, content, adding]);

  // Blocks left one after another by earlier versions, keys standing twice and list items under no key are
  // folded back once the note is shown for editing.
  const needsRepair = useMemo(() => !readMode && frontmatterRepairs(content).length > 0, [content, readMode]);
  useEffect(() => {
    if (needsRepair) void repairProperties(noteId);
  }, [needsRepair, noteId]);

  // Once properties removed here leave the block empty, here or after another device's removals have
  // arrived, its fences go too. A block typed empty in the editor is left alone: it may be about to take
  // its first line. A property added here while another device took that block away comes back bare at
  // the top of the text; this device, which added it, puts its fences back.
  const removedHere = useRef(false);
  const addedHere = useRef<string | null>(null);
  const emptied = useMemo(() => !readMode && emptyBlockRemoval(content).length > 0, [content, readMode]);
  const unwrapped = useMemo(
    () => !readMode && addedHere.current !== null && rewrapAdded(content, addedHere.current).length > 0,
    [content, readMode],
  );
  useEffect(() => {
    if (emptied && removedHere.current) {
      removedHere.current = false;
      removeEmptyBlock(noteId);
    }
  }, [emptied, noteId]);
  useEffect(() => {
    if (unwrapped && addedHere.current !== null) rewrapAddedProperty(noteId, addedHere.current);
  }, [unwrapped, noteId]);

  const write = (edit: PropertyEdit | null) => {
    if (!edit) return;
    if (edit.kind === "remove") removedHere.current = true;
    if (edit.kind === "add") addedHere.current = addedLines(edit);
    editProperty(noteId, edit);
  };
  const addButton = (
    <button type="button" className="props-add" onClick={() => setAdding(true)}>
      <PlusIcon width={14} /> Ajouter une propriété
    </button>
  );

  // A block with no property left reads as none, until its fences go (above).
  const kept = useMemo(() => keptAsWritten(parsed.entries), [parsed]);
  const shown = parsed.entries.some((e) => e.kind === "prop") || kept.size > 0;
  if (!shown && !adding) {
    return readMode ? null : (
      <div ref={panelRef} className="props-panel props-panel-seed">
        {addButton}
      </div>
    );
  }

  const { entries } = parsed;
  const count = entries.filter((entry) => entry.kind === "prop").length + kept.size;
  return (
    <section ref={panelRef} className="props-panel" aria-label="Propriétés de la note">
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
                onValue={(value) => write({ kind: "value", index: i, key: entry.prop.key, value })}
                onRename={(text) => {
                  const to = propertyName(text);
                  if (to !== null) write({ kind: "rename", index: i, key: entry.prop.key, to });
                }}
                onRemove={() => write({ kind: "remove", index: i, key: entry.prop.key })}
                onNavigate={onNavigate}
              />
            ) : kept.has(i) ? (
              <KeptRow key={`${i}:kept`} prop={kept.get(i)!} />
            ) : null,
          )}
          {adding ? (
            <AddPropertyForm
              onSubmit={(name, type) => {
                const edit = addedProperty(name, type);
                setAdding(false);
                write(edit);
                setFocusAfterAdd({ key: edit?.kind === "add" ? edit.key : null });
              }}
              onCancel={() => {
                setAdding(false);
                setFocusAfterAdd({ key: null });
              }}
            />
          ) : (
            addButton
          )}
        </div>
      )}
    </section>
  );
}

/** The added property's value field (its name field for a row without one), or the add button. */
function focusAfterAddTarget(panel: HTMLElement, key: string | null): HTMLElement | null {
  if (key === null) return panel.querySelector<HTMLElement>(".props-add");
  const rows = Array.from(panel.querySelectorAll<HTMLElement>(".props-row")).reverse();
  for (const row of rows) {
    const name = row.querySelector<HTMLInputElement>("input.props-key");
    if (name?.value !== key) continue;
    return row.querySelector<HTMLElement>(".props-value input, input.props-value, .props-value") ?? name;
  }
  return null;
}

/** A property shown as it stands in the text: the form cannot edit it without changing what it means. */
function KeptRow({ prop }: { prop: KeptProperty }) {
  return (
    <div className="props-row props-row-kept" title="Valeur gardée telle qu'écrite : modifiable dans le texte de la note">
      <span className="props-key">{prop.key}</span>
      <span className="props-value props-kept-value">{prop.text}</span>
    </div>
  );
}
