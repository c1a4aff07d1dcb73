import { renderMarkdown } from "../markdown";
import { checklistProgress } from "./checklist";
import { boardColor } from "./colors";
import { formatCardDate } from "./dates";
import type { BoardSnapshot, CardSnapshot } from "./records";

/** Every text taken from a board goes through here before it joins the print markup. */
export function escapeBoardHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

// Colours come from the table only (never the stored key itself), so no stored text reaches a style.
const dot = (color: string) => `<span class="print-dot" style="background:${color}"></span>`;

function cardMeta(card: CardSnapshot): string {
  const parts: string[] = [];
  if (card.due) parts.push(`échéance ${formatCardDate(card.due)}`);
  const progress = checklistProgress(card.content);
  if (progress.total > 0) parts.push(`${progress.done}/${progress.total}`);
  return parts.join(" · ");
}

/**
 * A description's first `limit` characters, cut between words and marked "…", with its line breaks kept:
 * it is printed as Markdown, so its lists and sub-tasks stay on their own lines.
 */
export function cardBodyMarkdown(content: string, limit = 300): string {
  const text = content.trim();
  if (text.length <= limit) return text;
  const head = text.slice(0, limit);
  const lastBlank = Math.max(head.lastIndexOf(" "), head.lastIndexOf("\n"));
  return `${(lastBlank > 0 ? head.slice(0, lastBlank) : head).trimEnd()}…`;
}

function printCard(card: CardSnapshot): string {
  const labels = card.labels.map((l) => dot(boardColor(l.color, "#8a92a3"))).join("");
  const title = `<strong${card.done ? ' style="text-decoration:line-through"' : ""}>${escapeBoardHtml(card.title)}</strong>`;
  const meta = cardMeta(card);
  // The renderer interprets no raw HTML, so the description's text cannot reach the markup as tags.
  const body = card.content.trim() ? `<div class="print-card-body">${renderMarkdown(cardBodyMarkdown(card.content))}</div>` : "";
  return (
    `<div class="print-card"${card.done ? ' style="opacity:.55"' : ""}>` +
    labels +
    title +
    (meta ? `<div class="print-card-meta">${escapeBoardHtml(meta)}</div>` : "") +
    body +
    "</div>"
  );
}

/** The board as printable markup: one block per column with its cards, for the PDF export. */
export function boardPrintHtml(board: BoardSnapshot): string {
  const columns = board.columns.map((col) => {
    const colour = boardColor(col.color, "");
    const head = `<h3>${colour ? dot(colour) : ""}${escapeBoardHtml(col.title)} <span class="print-count">${col.cards.length}</span></h3>`;
    return `<div class="print-col">${head}${col.cards.map(printCard).join("")}</div>`;
  });
  return `<div class="print-board">${columns.join("")}</div>`;
}
