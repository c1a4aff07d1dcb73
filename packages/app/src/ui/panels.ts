/** Widths of the two resizable columns, kept on the root element and in local storage. */

export type PanelKind = "sidebar" | "panel";

export interface PanelSpec {
  cssVar: string;
  storageKey: string;
  min: number;
  max: number;
}

export const panelSpecs: Readonly<Record<PanelKind, PanelSpec>> = Object.freeze({
  sidebar: { cssVar: "--sidebar-width", storageKey: "tolvar.sidebarWidth", min: 280, max: 560 },
  panel: { cssVar: "--panel-width", storageKey: "tolvar.panelWidth", min: 288, max: 560 },
});

export function clampPanelWidth(kind: PanelKind, width: number): number {
  const { min, max } = panelSpecs[kind];
  return Math.round(Math.min(max, Math.max(min, width)));
}

export function setPanelWidth(kind: PanelKind, width: number): void {
  document.documentElement.style.setProperty(panelSpecs[kind].cssVar, `${width}px`);
}

/** The width in force: the root's computed variable, or the minimum when it cannot be read. */
export function currentPanelWidth(kind: PanelKind): number {
  const spec = panelSpecs[kind];
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue(spec.cssVar));
  return Number.isFinite(value) ? value : spec.min;
}

export function applyStoredPanelWidths(): void {
  for (const kind of Object.keys(panelSpecs) as PanelKind[]) {
    try {
      const raw = localStorage.getItem(panelSpecs[kind].storageKey);
      if (raw === null || raw.trim() === "") continue;
      const width = Number(raw);
      if (!width || Number.isNaN(width)) continue;
      setPanelWidth(kind, clampPanelWidth(kind, width));
    } catch {
      // storage unavailable: the stylesheet's defaults stand
    }
  }
}

export function storePanelWidth(kind: PanelKind, width: number): void {
  try {
    localStorage.setItem(panelSpecs[kind].storageKey, String(width));
  } catch {
    // not kept across restarts, nothing else lost
  }
}

export function resetPanelWidth(kind: PanelKind): void {
  setPanelWidth(kind, panelSpecs[kind].min);
  try {
    localStorage.removeItem(panelSpecs[kind].storageKey);
  } catch {
    // ignored like every other storage failure of the panel widths
  }
}
