import type { ReactNode } from "react";
import type { NoteRecord } from "../../store";
import { FileTextIcon } from "../../ui/icons";
import { fuzzyScore } from "./fuzzyScore";
import { shownTitle } from "../../ui/noteTitle";

/** A command the app root offers in the palette. */
export interface PaletteCommand {
  id: string;
  label: string;
  hint?: string;
  icon: ReactNode;
  /** shown as a key hint only: the keys themselves are the app root's */
  shortcut?: string;
  run: () => void;
}

export interface PaletteRow {
  key: string;
  label: string;
  hint?: string;
  icon: ReactNode;
  shortcut?: string;
  score: number;
  run: () => void;
}

export const paletteRowLimit = 14;
const dayMs = 86_400_000;

/**
 * With no query, recent notes come first: a factor from 1 (just changed) down towards 0.5. A time in the
 * future (another device's clock ahead of this one) counts as just now, never as less than old.
 */
export function recencyFactor(updatedAt: number, now: number): number {
  const days = Math.max(0, (now - updatedAt) / dayMs);
  return 0.5 + Math.min(0.5, 0.5 / (1 + days));
}

/** The palette's list: live notes and commands that match, best first, notes before commands on equal scores. */
export function rankPaletteRows(
  query: string,
  notes: NoteRecord[],
  commands: PaletteCommand[],
  onOpenNote: (id: string) => void,
  now: number,
): PaletteRow[] {
  const rows: PaletteRow[] = [];
  for (const note of notes) {
    if (note.archived) continue;
    const title = String(note.title ?? "");
    const recency = query === "" ? recencyFactor(note.updatedAt, now) : 1;
    rows.push({
      key: `note:${note.id}`,
      label: shownTitle(title),
      icon: <FileTextIcon />,
      score: fuzzyScore(query, title) * recency,
      run: () => onOpenNote(note.id),
    });
  }
  for (const command of commands) {
    rows.push({
      key: `cmd:${command.id}`,
      label: command.label,
      hint: command.hint,
      icon: command.icon,
      shortcut: command.shortcut,
      score: fuzzyScore(query, `${command.label} ${command.hint ?? ""}`),
      run: command.run,
    });
  }
  // Array.prototype.sort is stable: equal scores keep notes first and each group's own order.
  return rows
    .filter((r) => r.score > 0)
    .sort((a, b) => b.score - a.score)
    .slice(0, paletteRowLimit);
}
