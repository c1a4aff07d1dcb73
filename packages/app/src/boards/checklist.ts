/** Sub-tasks are the task-list lines of a card's Markdown content: "- [ ] à faire", "1. [x] fait". */

export interface ChecklistItem {
  /** Rank among the checklist lines of the text, from 0. */
  index: number;
  text: string;
  done: boolean;
}

export interface ChecklistProgress {
  done: number;
  total: number;
}

export const checklistPattern = /^(\s*(?:[-*+]|\d+[.)])\s+)\[([ xX])\](.*)$/;

const ticked = (box: string) => box === "x" || box === "X";

/** A line without the carriage return a Windows line end leaves on it (the pattern's "." stops before one). */
function match(line: string): RegExpExecArray | null {
  return checklistPattern.exec(line.endsWith("\r") ? line.slice(0, -1) : line);
}

export function listChecklist(text: string): ChecklistItem[] {
  const items: ChecklistItem[] = [];
  for (const line of text.split("\n")) {
    const m = match(line);
    if (m) items.push({ index: items.length, text: m[3].trim(), done: ticked(m[2]) });
  }
  return items;
}

export function checklistProgress(text: string): ChecklistProgress {
  const items = listChecklist(text);
  return { done: items.filter((i) => i.done).length, total: items.length };
}

/** Flips the box of the index-th checklist line; everything else, indentation included, stays as it was. */
export function toggleChecklistItem(text: string, index: number): string {
  let rank = 0;
  let changed = false;
  const lines = text.split("\n").map((line) => {
    const m = match(line);
    if (!m) return line;
    if (rank++ !== index) return line;
    changed = true;
    return `${m[1]}${ticked(m[2]) ? "[ ]" : "[x]"}${m[3]}${line.endsWith("\r") ? "\r" : ""}`;
  });
  return changed ? lines.join("\n") : text;
}

export function appendChecklistItem(text: string, item: string): string {
  const trimmed = item.trim();
  if (!trimmed) return text;
  const sep = text !== "" && !text.endsWith("\n") ? "\n" : "";
  return `${text}${sep}- [ ] ${trimmed}\n`;
}
