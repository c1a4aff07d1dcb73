import { useEffect, useState } from "react";
import { useWorkspaceVersion } from "../store";
import { DeleteButton } from "../ui/DeleteButton";
import { promptDialog } from "../ui/dialogs";
import {
  CalendarIcon, ChartColumnIcon, CheckIcon, ClockIcon, PencilIcon, PlusIcon, SparklesIcon, SquareKanbanIcon,
  Trash2Icon,
} from "../ui/icons";
import { BarChart, ProgressBar, StatTile } from "./charts";
import { ExportPdfButton, exportPdf } from "../pdf";
import { boardPrintHtml } from "./boardPrint";
import { boardColor } from "./colors";
import { CardEditor, openEditorState, type EditorState } from "./CardEditor";
import { useBoardsVersion } from "./hooks";
import { KanbanColumns } from "./KanbanColumns";
import { BoardGenerationDialog } from "./generation/BoardGenerationDialog";
import { createBoard, deleteBoard, getBoard, listBoards, renameBoard } from "./model";
import type { BoardSnapshot, BoardSummary } from "./records";
import { allCards, cardStats, columnStats } from "./stats";
import "./kanban.css";

export const lastBoardKey = "tolvar.lastBoard";

function readLastBoard(): string | null {
  try {
    return localStorage.getItem(lastBoardKey);
  } catch {
    return null;
  }
}

/**
 * The board shown: the selection while it names a board, else the oldest board, else none. The selection
 * itself is kept while there is no board at all, so that a board stored under "tolvar.lastBoard" is still
 * chosen when the saved workspace finishes loading after the first render.
 */
export function chooseBoard(selected: string | null, boards: BoardSummary[]): string | null {
  if (boards.length === 0) return null;
  return selected !== null && boards.some((b) => b.id === selected) ? selected : boards[0].id;
}

export async function startNewBoard(): Promise<string | null> {
  const answer = await promptDialog({ title: "Nouveau tableau", placeholder: "Nom du tableau", defaultValue: "Nouveau tableau" });
  const name = answer?.trim();
  return name ? createBoard(name) : null;
}

export function KanbanView({ onOpenNote, onOpenSettings }: { onOpenNote: (id: string) => void; onOpenSettings?: (tab?: string) => void }) {
  useBoardsVersion();
  useWorkspaceVersion(); // linked notes' titles, and whether they still exist
  const [selected, setSelected] = useState<string | null>(readLastBoard);
  const [showStats, setShowStats] = useState(true);
  const [editor, setEditor] = useState<EditorState | null>(null);
  const [generating, setGenerating] = useState(false);

  const boards = listBoards();
  const current = chooseBoard(selected, boards);

  // Repair the selection and remember it; with no board the stored key stays as it was.
  useEffect(() => {
    if (current === null) return;
    if (current !== selected) setSelected(current);
    try {
      localStorage.setItem(lastBoardKey, current);
    } catch {
      // the last board is not kept across restarts
    }
  }, [current, selected]);

  const newBoard = async () => {
    const id = await startNewBoard();
    if (id) setSelected(id);
  };

  const board = current !== null ? getBoard(current) : null;
  // Keyed, so that a board arriving while the dialog is open over the empty state does not reset it.
  const generationDialog = generating ? (
    <BoardGenerationDialog
      key="board-generation"
      activeBoardId={board?.id ?? null}
      onCreated={setSelected}
      onClose={() => setGenerating(false)}
      onOpenSettings={onOpenSettings}
    />
  ) : null;
  if (!board) {
    return (
      <div className="kanban-view">
        <KanbanEmpty onNew={newBoard} onGenerate={() => setGenerating(true)} />
        {generationDialog}
      </div>
    );
  }

  const editedCard = editor ? board.columns.find((c) => c.id === editor.columnId)?.cards.find((c) => c.id === editor.cardId) : undefined;

  return (
    <div className="kanban-view">
      <KanbanHeader
        boards={boards}
        board={board}
        showStats={showStats}
        onSelect={setSelected}
        onNew={newBoard}
        onToggleStats={() => setShowStats((v) => !v)}
        onGenerate={() => setGenerating(true)}
      />
      {showStats ? <BoardFigures board={board} /> : null}
      <KanbanColumns
        board={board}
        onOpenNote={onOpenNote}
        onOpenCard={(columnId, cardId) => {
          const card = board.columns.find((c) => c.id === columnId)?.cards.find((c) => c.id === cardId);
          if (card) setEditor(openEditorState(columnId, card));
        }}
      />
      {editor && editedCard ? (
        <CardEditor
          key={`${editor.columnId}:${editor.cardId}`}
          boardId={board.id}
          card={editedCard}
          state={editor}
          onChange={setEditor}
          onClose={() => setEditor(null)}
          onOpenNote={onOpenNote}
        />
      ) : null}
      {generationDialog}
    </div>
  );
}

function BoardFigures({ board }: { board: BoardSnapshot }) {
  const s = cardStats(allCards(board.columns));
  return (
    <section className="kanban-kpi" aria-label="Indicateurs">
      <div className="kpi-tiles">
        <StatTile label="Cartes" value={s.total} icon={<SquareKanbanIcon />} />
        <StatTile label="Terminées" value={s.done} tone="ok" icon={<CheckIcon />} />
        <StatTile label="En cours" value={s.active} tone="accent" icon={<ClockIcon />} />
        <StatTile label="En retard" value={s.overdue} tone={s.overdue > 0 ? "danger" : "neutral"} icon={<CalendarIcon />} />
        <StatTile label="Bientôt" value={s.soon} tone={s.soon > 0 ? "warn" : "neutral"} icon={<ClockIcon />} pulse={s.soon > 0} />
      </div>
      <div className="kpi-charts">
        <div className="kpi-card">
          <div className="kpi-card-title">Cartes par colonne</div>
          <BarChart items={columnStats(board.columns).map((c) => ({ label: c.title, value: c.count, color: boardColor(c.color) }))} />
        </div>
        <div className="kpi-card">
          <div className="kpi-card-title">Avancement</div>
          <ProgressBar done={s.done} total={s.total} tone="ok" />
        </div>
      </div>
    </section>
  );
}

function KanbanEmpty({ onNew, onGenerate }: { onNew: () => void; onGenerate: () => void }) {
  return (
    <div className="empty-state">
      <div className="empty-card">
        <SquareKanbanIcon width={44} height={44} />
        <h2>Tableaux Kanban</h2>
        <p>Organisez vos tâches en colonnes, glissez les tuiles d'une étape à l'autre.</p>
        <div className="empty-actions">
          <button type="button" className="primary-btn" onClick={onNew}>
            <PlusIcon /> Créer un tableau
          </button>
          <button type="button" className="ghost-btn" onClick={onGenerate}>
            <SparklesIcon /> Générer avec l'IA
          </button>
        </div>
      </div>
    </div>
  );
}

interface HeaderProps {
  boards: BoardSummary[];
  board: BoardSnapshot;
  showStats: boolean;
  onSelect: (boardId: string) => void;
  onNew: () => void;
  onToggleStats: () => void;
  onGenerate: () => void;
}

/** The board tabs, and the current board's actions. */
function KanbanHeader({ boards, board, showStats, onSelect, onNew, onToggleStats, onGenerate }: HeaderProps) {
  return (
    <header className="kanban-header">
      <div className="kanban-boards" role="tablist">
        {boards.map((b) => (
          <button
            key={b.id}
            type="button"
            role="tab"
            aria-selected={b.id === board.id}
            className={b.id === board.id ? "kanban-tab active" : "kanban-tab"}
            onClick={() => onSelect(b.id)}
          >
            {b.name}
          </button>
        ))}
        <button type="button" className="icon-btn sm" title="Nouveau tableau" aria-label="Nouveau tableau" onClick={onNew}>
          <PlusIcon width={14} />
        </button>
      </div>
      <div className="kanban-actions">
        <button
          type="button"
          className={showStats ? "icon-btn accent" : "icon-btn"}
          title="Afficher / masquer les indicateurs"
          aria-label="Indicateurs"
          aria-pressed={showStats}
          onClick={onToggleStats}
        >
          <ChartColumnIcon />
        </button>
        <button type="button" className="icon-btn" title="Générer avec l'IA" aria-label="Générer avec l'IA" onClick={onGenerate}>
          <SparklesIcon />
        </button>
        <button
          type="button"
          className="icon-btn"
          title="Renommer le tableau"
          aria-label="Renommer le tableau"
          onClick={async () => {
            const answer = await promptDialog({ title: "Renommer le tableau", defaultValue: board.name });
            const name = answer?.trim();
            if (name) renameBoard(board.id, name);
          }}
        >
          <PencilIcon />
        </button>
        <ExportPdfButton onExport={() => void exportPdf(board.name, boardPrintHtml(board), "markdown-body", true)} />
        <DeleteButton
          title="Supprimer le tableau"
          label="Supprimer le tableau"
          deletion={() => ({
            question: "Supprimer le tableau ?",
            message: `« ${board.name} » et toutes ses cartes seront supprimés définitivement.`,
            remove: () => deleteBoard(board.id),
          })}
        >
          <Trash2Icon />
        </DeleteButton>
      </div>
    </header>
  );
}
