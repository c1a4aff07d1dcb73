// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { BarChart, ProgressBar, StackedBar, StatTile, progressPercent } from "./charts";

afterEach(cleanup);

const widths = (root: HTMLElement, sel: string) => Array.from(root.querySelectorAll<HTMLElement>(sel), (e) => e.style.width);

test("StatTile: tone and pulse classes, hint only when given", () => {
  const { container, rerender } = render(<StatTile label="Bientôt" value={2} tone="warn" pulse icon={<svg data-testid="i" />} />);
  const tile = container.querySelector(".stat-tile")!;
  expect(tile.className).toBe("stat-tile tone-warn pulse");
  expect(tile.querySelector(".stat-tile-top svg")).not.toBeNull();
  expect(tile.querySelector(".stat-tile-label")!.textContent).toBe("Bientôt");
  expect(tile.querySelector(".stat-tile-value")!.textContent).toBe("2");
  expect(tile.querySelector(".stat-tile-hint")).toBeNull();
  rerender(<StatTile label="Cartes" value="—" hint="au total" />);
  expect(container.querySelector(".stat-tile")!.className).toBe("stat-tile tone-neutral");
  expect(container.querySelector(".stat-tile-hint")!.textContent).toBe("au total");
});

test("BarChart: scale from the largest value or max, at least 1; accent without a colour; empty text", () => {
  const { container, rerender } = render(
    <BarChart items={[{ label: "À faire", value: 4, color: "#8a92a3" }, { label: "Fait", value: 1 }]} />,
  );
  expect(widths(container, ".barchart-bar")).toEqual(["100%", "25%"]);
  const rows = container.querySelectorAll(".barchart-row");
  expect(rows[0].getAttribute("title")).toBe("À faire : 4");
  expect(rows[0].querySelector(".barchart-label")!.getAttribute("title")).toBe("À faire");
  expect(rows[1].querySelector(".barchart-val")!.textContent).toBe("1");
  expect((rows[1].querySelector(".barchart-bar") as HTMLElement).style.background).toBe("var(--accent)");
  rerender(<BarChart items={[{ label: "a", value: 2 }]} max={8} />);
  expect(widths(container, ".barchart-bar")).toEqual(["25%"]);
  rerender(<BarChart items={[{ label: "a", value: 0 }, { label: "b", value: 0 }]} />);
  expect(widths(container, ".barchart-bar")).toEqual(["0%", "0%"]);
  rerender(<BarChart items={[]} />);
  expect(container.querySelector(".chart-empty")!.textContent).toBe("Aucune donnée");
  expect(container.querySelector(".barchart")).toBeNull();
});

test("ProgressBar: rounded percent, halves upward, nothing to do reads 0", () => {
  const cases: [done: number, total: number, pct: number][] = [
    [1, 8, 13],
    [3, 4, 75],
    [1, 3, 33],
    [0, 0, 0],
    // exact halves that a division done first puts a hair below .5
    [23, 40, 58],
    [29, 200, 15],
  ];
  expect(cases.map(([d, t]) => progressPercent(d, t))).toEqual(cases.map(([, , pct]) => pct));
  const { container, rerender } = render(<ProgressBar done={3} total={4} />);
  expect(container.querySelector(".progressbar-cap")!.textContent).toBe("3/4 · 75%");
  expect(container.querySelector(".progressbar-fill")!.className).toBe("progressbar-fill tone-ok");
  expect(widths(container, ".progressbar-fill")).toEqual(["75%"]);
  rerender(<ProgressBar done={23} total={40} />);
  expect(container.querySelector(".progressbar-cap")!.textContent).toBe("23/40 · 58%");
  rerender(<ProgressBar done={0} total={0} tone="accent" />);
  expect(container.querySelector(".progressbar-cap")!.textContent).toBe("0/0 · 0%");
  expect(container.querySelector(".progressbar-fill")!.className).toBe("progressbar-fill tone-accent");
});

test("StackedBar: segments above 0 share the track, the legend lists every segment; all zero is empty", () => {
  const segs = [
    { label: "Fait", value: 3, color: "#3e8e5a" },
    { label: "Retard", value: 0, color: "#e0637c" },
    { label: "Reste", value: 1, color: "#4c8cff" },
  ];
  const { container, rerender } = render(<StackedBar segments={segs} />);
  expect(widths(container, ".stacked-seg")).toEqual(["75%", "25%"]);
  expect(container.querySelector(".stacked-seg")!.getAttribute("title")).toBe("Fait : 3");
  expect(Array.from(container.querySelectorAll(".stacked-legend-item"), (e) => e.textContent)).toEqual([" Fait 3", " Retard 0", " Reste 1"]);
  rerender(<StackedBar segments={segs.map((s) => ({ ...s, value: 0 }))} />);
  expect(container.querySelector(".stacked-empty")).not.toBeNull();
  expect(container.querySelectorAll(".stacked-seg")).toHaveLength(0);
  expect(Array.from(container.querySelectorAll(".stacked-legend-item em"), (e) => e.textContent)).toEqual(["0", "0", "0"]);
});
