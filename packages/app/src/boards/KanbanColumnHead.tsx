import { DeleteButton } from "../ui/DeleteButton";
import { promptDialog } from "../ui/dialogs";
import { GripVerticalIcon, Trash2Icon } from "../ui/icons";
import { boardColors } from "./colors";
import { clearDragSession, dragSession } from "./dragSession";
import { deleteColumn, renameColumn, setColumnColor } from "./model";
import type { ColumnSnapshot } from "./records";

interface ColumnHeadProps {
  boardId: string;
  column: ColumnSnapshot;
  /** The column's status colour, or "" for none. */
  colour: string;
  colorMenuOpen: boolean;
  onToggleColorMenu: () => void;
  onCloseColorMenu: () => void;
  onGripDragEnd: () => void;
}

/** A column's head: its grip for reordering, its status colour and menu, its title (double click renames), its count and deletion. */
export function KanbanColumnHead({ boardId, column: col, colour, colorMenuOpen, onToggleColorMenu, onCloseColorMenu, onGripDragEnd }: ColumnHeadProps) {
  return (
    <div className="kanban-col-head">
      <button
        type="button"
        className="kanban-col-grip"
        draggable
        title="Glisser pour réordonner la colonne"
        aria-label="Réordonner la colonne"
        onDragStart={(e) => {
          clearDragSession();
          dragSession.column = col.id;
          e.dataTransfer.effectAllowed = "move";
        }}
        onDragEnd={onGripDragEnd}
      >
        <GripVerticalIcon width={14} />
      </button>
      <button
        type="button"
        className="kanban-col-dot"
        style={{ background: colour || "transparent" }}
        data-empty={colour ? undefined : ""}
        title="Couleur de statut"
        aria-label="Couleur de statut"
        onClick={onToggleColorMenu}
      />
      <span
        className="kanban-col-title"
        onDoubleClick={async () => {
          const answer = await promptDialog({ title: "Renommer la colonne", defaultValue: col.title });
          const title = answer?.trim();
          if (title) renameColumn(boardId, col.id, title);
        }}
      >
        {col.title}
      </span>
      <span className="kanban-col-count">{col.cards.length}</span>
      <DeleteButton
        className="icon-btn sm"
        title="Supprimer la colonne"
        label="Supprimer la colonne"
        deletion={() => ({
          question: "Supprimer la colonne ?",
          message: `« ${col.title} » et ses ${col.cards.length} carte(s) seront supprimées.`,
          remove: () => deleteColumn(boardId, col.id),
        })}
      >
        <Trash2Icon width={14} />
      </DeleteButton>
      {colorMenuOpen ? (
        <div className="kanban-color-pop" role="menu">
          {boardColors.map((c) => (
            <button
              key={c.key}
              type="button"
              role="menuitemradio"
              aria-checked={col.color === c.key}
              className={col.color === c.key ? "kanban-swatch active" : "kanban-swatch"}
              style={{ background: c.color }}
              data-empty={c.key === "" ? "" : undefined}
              title={c.key === "" ? "aucune" : c.key}
              aria-label={c.key === "" ? "aucune" : c.key}
              onClick={() => {
                setColumnColor(boardId, col.id, c.key);
                onCloseColorMenu();
              }}
            />
          ))}
        </div>
      ) : null}
    </div>
  );
}
