import { contentWidthPx } from "../pdf/pageGeometry";
import { boardColor } from "./colors";
import { diffDays, formatCardDate, formatShortDate } from "./dates";
import { dateRange, splitFarItems, type GanttItem } from "./ganttLayout";

/** The label column of the printed chart (its right padding included). */
export const ganttPrintLabelWidth = 150;
/**
 * The whole printed range is spread over the track beside the labels, inside its 1 px left border, so
 * even a chart of many months keeps its last bars on the page.
 */
export const ganttPrintTrackWidth = contentWidthPx - ganttPrintLabelWidth - 1;

/** Every card title goes through here before it joins the print markup. */
export function escapeGanttHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/**
 * The chart as printable markup: a caption with the printed range, then one row per card with its bar.
 * Built from the stored dates (never from a drag in progress), with a day of margin before and two after.
 */
export function ganttPrintHtml(items: GanttItem[], today: string): string {
  // Cards far outside the chart's range are listed under it, as on screen, so they do not squeeze it.
  const { drawn, far } = splitFarItems(items, today);
  const range = dateRange(drawn, today, 1, 2);
  const dayWidth = ganttPrintTrackWidth / range.days;
  const rows = drawn.map((item) => {
    const left = diffDays(range.first, item.start) * dayWidth;
    const width = Math.max(5, (diffDays(item.start, item.end) + 1) * dayWidth);
    // Colours come from the table only (the stored key never reaches the style itself).
    const style =
      `left:${left.toFixed(1)}px;width:${width.toFixed(1)}px;background:${boardColor(item.colColor, "#4c8cff")}` +
      (item.card.done ? ";opacity:.5" : "");
    return (
      `<div class="gp-row"><div class="gp-label">${escapeGanttHtml(item.card.title)}</div>` +
      `<div class="gp-track"><div class="gp-bar" style="${style}"></div></div></div>`
    );
  });
  const caption = `<div class="gp-caption">${formatShortDate(range.first)} → ${formatShortDate(range.last)}</div>`;
  const farList =
    far.length === 0
      ? ""
      : `<div class="gp-far">Hors de la frise :<ul>${far
          .map((item) => {
            const dates = item.start === item.end ? formatCardDate(item.start, today) : `${formatCardDate(item.start, today)} → ${formatCardDate(item.end, today)}`;
            return `<li>${escapeGanttHtml(item.card.title)} — ${dates}</li>`;
          })
          .join("")}</ul></div>`;
  return `<div class="gantt-print">${caption}${rows.join("")}${farList}</div>`;
}
