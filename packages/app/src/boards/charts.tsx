import type { ReactNode } from "react";
import "./charts.css";

/** The figures' widgets: they draw their props and nothing else. */

export type StatTone = "neutral" | "accent" | "ok" | "warn" | "danger";

export interface StatTileProps {
  label: string;
  value: number | string;
  tone?: StatTone;
  icon?: ReactNode;
  hint?: string;
  pulse?: boolean;
}

export function StatTile({ label, value, tone = "neutral", icon, hint, pulse = false }: StatTileProps) {
  return (
    <div className={`stat-tile tone-${tone}${pulse ? " pulse" : ""}`}>
      <div className="stat-tile-top">
        {icon}
        <span className="stat-tile-label">{label}</span>
      </div>
      <div className="stat-tile-value">{value}</div>
      {hint !== undefined ? <div className="stat-tile-hint">{hint}</div> : null}
    </div>
  );
}

export interface ChartItem {
  label: string;
  value: number;
  color?: string;
}

export function BarChart({ items, max }: { items: readonly ChartItem[]; max?: number }) {
  if (items.length === 0) return <div className="chart-empty">Aucune donnée</div>;
  const scale = Math.max(max ?? Math.max(...items.map((i) => i.value)), 1);
  return (
    <div className="barchart">
      {items.map((item, i) => (
        <div key={i} className="barchart-row" title={`${item.label} : ${item.value}`}>
          <span className="barchart-label" title={item.label}>
            {item.label}
          </span>
          <span className="barchart-track">
            <span
              className="barchart-bar"
              style={{ width: `${(item.value / scale) * 100}%`, background: item.color || "var(--accent)" }}
            />
          </span>
          <span className="barchart-val">{item.value}</span>
        </div>
      ))}
    </div>
  );
}

/**
 * Whole percent, halves upward (1 of 8 is 13 %, 23 of 40 is 58 %); 0 when there is nothing to do. The
 * product comes first so exact halves stay exact: 23 / 40 * 100 lands just under 57.5 in floating point.
 */
export function progressPercent(done: number, total: number): number {
  return total > 0 ? Math.round((done * 100) / total) : 0;
}

export function ProgressBar({ done, total, tone = "ok" }: { done: number; total: number; tone?: "ok" | "accent" }) {
  const pct = progressPercent(done, total);
  return (
    <div className="progressbar">
      <div className="progressbar-track">
        <div className={`progressbar-fill tone-${tone}`} style={{ width: `${pct}%` }} />
      </div>
      <span className="progressbar-cap">
        {done}/{total} · {pct}%
      </span>
    </div>
  );
}

export function StackedBar({ segments }: { segments: readonly ChartItem[] }) {
  const sum = segments.reduce((s, seg) => s + seg.value, 0);
  return (
    <div className="stacked">
      <div className="stacked-track">
        {sum === 0 ? (
          <span className="stacked-empty" />
        ) : (
          segments.map((seg, i) =>
            seg.value > 0 ? (
              <span
                key={i}
                className="stacked-seg"
                title={`${seg.label} : ${seg.value}`}
                style={{ width: `${(seg.value / sum) * 100}%`, background: seg.color }}
              />
            ) : null,
          )
        )}
      </div>
      <div className="stacked-legend">
        {segments.map((seg, i) => (
          <span key={i} className="stacked-legend-item">
            <span className="stacked-dot" style={{ background: seg.color }} /> {seg.label} <em>{seg.value}</em>
          </span>
        ))}
      </div>
    </div>
  );
}
