import { getNoteContent, listNotes, useDisplayName, useWorkspaceVersion } from "../../store";
import {
  BarChart, StackedBar, StatTile, boardsStats, formatCardDate, isOverdue, listBoards, todayIso, upcomingDueCards,
  useBoardsVersion,
} from "../../boards";
import { noteExcerpt } from "../../markdown";
import {
  CalendarIcon, ChartGanttIcon, CheckIcon, ClockIcon, FileTextIcon, PlusIcon, SquareKanbanIcon,
} from "../../ui/icons";
import { greeting, liveNotes, recentNotes, weekActivity } from "./dashboardData";
import "./dashboard.css";
import { shownTitle } from "../../ui/noteTitle";

export interface DashboardProps {
  onOpenNote: (id: string) => void;
  onNewNote: () => void;
  onGoto: (view: string) => void;
}

/** The home view: figures over the notes and boards, upcoming due dates and the latest notes; it writes nothing. */
export function Dashboard({ onOpenNote, onNewNote, onGoto }: DashboardProps) {
  // Subscriptions only: every figure below is read afresh at each render.
  useWorkspaceVersion();
  useBoardsVersion();
  const name = useDisplayName();

  const live = liveNotes(listNotes());
  const boardCount = listBoards().length;
  const stats = boardsStats();
  const due = upcomingDueCards(6);
  const recent = recentNotes(live);
  const activity = weekActivity(live, todayIso());

  return (
    <div className="dashboard-view">
      <div className="dashboard-inner">
        <header className="dashboard-head">
          <h1>
            {greeting(new Date().getHours())}, {name}
          </h1>
          <div className="dashboard-quick">
            <button type="button" className="primary-btn" onClick={onNewNote}>
              <PlusIcon /> Nouvelle note
            </button>
            <button type="button" className="ghost-btn" onClick={() => onGoto("kanban")}>
              <SquareKanbanIcon /> Kanban
            </button>
            <button type="button" className="ghost-btn" onClick={() => onGoto("gantt")}>
              <ChartGanttIcon /> Gantt
            </button>
          </div>
        </header>

        <div className="dashboard-tiles">
          <StatTile label="Notes" value={live.length} tone="accent" icon={<FileTextIcon />} />
          <StatTile label="Tableaux" value={boardCount} tone="neutral" icon={<SquareKanbanIcon />} />
          <StatTile label="Cartes terminées" value={`${stats.done}/${stats.total}`} tone="ok" icon={<CheckIcon />} />
          <StatTile
            label="En retard"
            value={stats.overdue}
            tone={stats.overdue > 0 ? "danger" : "neutral"}
            icon={<CalendarIcon />}
          />
          <StatTile
            label="Échéance proche"
            value={stats.soon}
            tone={stats.soon > 0 ? "warn" : "neutral"}
            pulse={stats.soon > 0}
            icon={<ClockIcon />}
          />
        </div>

        <div className="dashboard-grid">
          <section className="dashboard-card">
            <h2>
              <CalendarIcon /> Prochaines échéances
            </h2>
            {due.length === 0 ? (
              <p className="dashboard-empty">Aucune carte datée à venir. Ajoutez des dates à vos cartes Kanban.</p>
            ) : (
              <div className="dashboard-due">
                {due.map((ref) => (
                  <button
                    type="button"
                    key={`${ref.boardId}:${ref.card.id}`}
                    className={`due-item${isOverdue(ref.card.due, ref.card.done) ? " overdue" : ""}`}
                    onClick={() => onGoto("kanban")}
                  >
                    <span className="due-date">{formatCardDate(ref.card.due)}</span>
                    <span className="due-title">{ref.card.title}</span>
                    <span className="due-board">{ref.boardName}</span>
                  </button>
                ))}
              </div>
            )}
          </section>

          <section className="dashboard-card">
            <h2>
              <SquareKanbanIcon /> Répartition des cartes
            </h2>
            {stats.total === 0 ? (
              <p className="dashboard-empty">Aucune carte pour l'instant.</p>
            ) : (
              <StackedBar
                segments={[
                  { label: "Terminées", value: stats.done, color: "var(--ok)" },
                  { label: "En cours", value: stats.active - stats.soon, color: "var(--accent)" },
                  { label: "Bientôt", value: stats.soon, color: "var(--warn)" },
                  { label: "En retard", value: stats.overdue, color: "var(--danger)" },
                ]}
              />
            )}
          </section>

          <section className="dashboard-card">
            <h2>
              <ClockIcon /> Activité (7 jours)
            </h2>
            <BarChart items={activity} />
          </section>

          <section className="dashboard-card">
            <h2>
              <FileTextIcon /> Notes récentes
            </h2>
            {recent.length === 0 ? (
              <p className="dashboard-empty">Aucune note. Créez-en une pour démarrer.</p>
            ) : (
              <div className="dashboard-recent">
                {recent.map((note) => (
                  <button type="button" key={note.id} onClick={() => onOpenNote(note.id)}>
                    <span className="recent-title">{shownTitle(note.title)}</span>
                    <span className="recent-snippet">{noteExcerpt(getNoteContent(note.id), 70)}</span>
                  </button>
                ))}
              </div>
            )}
          </section>
        </div>
      </div>
    </div>
  );
}
