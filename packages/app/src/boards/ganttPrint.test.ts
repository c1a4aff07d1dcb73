import { describe, expect, it } from "vitest";
import { formatShortDate } from "./dates";
import type { GanttItem } from "./ganttLayout";
import { escapeGanttHtml, ganttPrintHtml, ganttPrintTrackWidth } from "./ganttPrint";
import type { CardSnapshot } from "./records";

const item = (title: string, start: string, end: string, patch: Partial<CardSnapshot> = {}, colColor = "vert"): GanttItem => ({
  boardId: "b",
  boardName: "B",
  colId: "c",
  colColor,
  card: { id: title, title, content: "", done: false, labels: [], start, due: end, noteId: "", ...patch },
  start,
  end,
});

const bars = (html: string) => [...html.matchAll(/class="gp-bar" style="([^"]*)"/g)].map((m) => m[1]);

describe("ganttPrintHtml", () => {
  it("runs from a day before the earliest date to two days after the latest, today included", () => {
    const html = ganttPrintHtml([item("A", "2026-03-10", "2026-03-12")], "2026-03-05");
    expect(html.startsWith(`<div class="gantt-print"><div class="gp-caption">${formatShortDate("2026-03-04")} → ${formatShortDate("2026-03-14")}</div>`)).toBe(true);
  });

  it("spreads the range over the track: bars at one decimal, the fallback colour, done bars faded", () => {
    // 2026-03-04 … 2026-03-14 is 11 days over the track
    const day = ganttPrintTrackWidth / 11;
    const html = ganttPrintHtml(
      [item("A", "2026-03-10", "2026-03-12"), item("B", "2026-03-05", "2026-03-05", { done: true }, "")],
      "2026-03-05",
    );
    expect(bars(html)).toEqual([
      `left:${(6 * day).toFixed(1)}px;width:${(3 * day).toFixed(1)}px;background:#3e8e5a`,
      `left:${day.toFixed(1)}px;width:${day.toFixed(1)}px;background:#4c8cff;opacity:.5`,
    ]);
  });

  it("keeps a long range on the page: the last bar ends at the track's edge", () => {
    const html = ganttPrintHtml([item("Long", "2026-01-01", "2026-06-30")], "2026-01-01");
    // 181 days of card plus three of margin: the bar ends two printed days before the track's edge
    const [, left, width] = /left:([\d.]+)px;width:([\d.]+)px/.exec(bars(html)[0])!.map(Number);
    expect(left + width).toBeCloseTo((ganttPrintTrackWidth * 182) / 184, 0);
    expect(left + width).toBeLessThan(ganttPrintTrackWidth);
  });

  it("a bar never shrinks under 5 px and titles are escaped", () => {
    const html = ganttPrintHtml([item('<img src=x onerror="x">', "2026-03-10", "2026-03-08")], "2026-03-10");
    expect(bars(html)[0]).toContain("width:5.0px");
    expect(html).toContain("&lt;img src=x onerror=&quot;x&quot;&gt;");
    expect(html).not.toContain("<img");
  });
});

describe("escapeGanttHtml", () => {
  it("escapes the ampersand before the rest", () => {
    expect(escapeGanttHtml(`a&b <"c">`)).toBe("a&amp;b &lt;&quot;c&quot;&gt;");
  });
});

describe("ganttPrintHtml with a far date", () => {
  it("keeps the chart's range to the near cards and lists the far ones with their year", () => {
    const html = ganttPrintHtml([item("A", "2026-03-10", "2026-03-12"), item("<Loin>", "9999-06-01", "9999-06-01")], "2026-03-05");
    expect(html).toContain(`<div class="gp-caption">${formatShortDate("2026-03-04")} → ${formatShortDate("2026-03-14")}</div>`);
    expect(bars(html)).toHaveLength(1);
    expect(html).toContain('<div class="gp-far">Hors de la frise :<ul><li>&lt;Loin&gt; — 1 juin 9999</li></ul></div>');
  });
});
