import { useState, type MouseEvent } from "react";
import { updateNote } from "../../store";
import { ImageIcon } from "../../ui/icons";
import { IconPicker } from "./IconPicker";
import { NoteIcon } from "./NoteIcon";

/** The note view's icon line: the big icon, or a discreet button that adds one; either opens the picker. */
export function NoteIconRow({ noteId, icon }: { noteId: string; icon: string | undefined }) {
  const [open, setOpen] = useState(false);
  const toggle = () => setOpen((o) => !o);
  // A press on the button of an open picker must not count as a press outside it, or the click that
  // follows would open it again at once.
  const keepPress = (e: MouseEvent) => {
    if (open) e.nativeEvent.stopPropagation();
  };
  return (
    <div className="note-icon-row">
      {icon ? (
        <button
          type="button"
          className="note-icon-big"
          title="Changer l’icône"
          aria-label="Changer l’icône de la note"
          onMouseDown={keepPress}
          onClick={toggle}
        >
          <NoteIcon icon={icon} size={46} />
        </button>
      ) : (
        <button type="button" className="note-icon-add" onMouseDown={keepPress} onClick={toggle}>
          <ImageIcon width={15} /> Ajouter une icône
        </button>
      )}
      {open ? (
        <IconPicker
          value={icon}
          // undefined removes the field: updateNote deletes keys given as undefined.
          onChange={(value) => updateNote(noteId, { icon: value })}
          onClose={() => setOpen(false)}
        />
      ) : null}
    </div>
  );
}
