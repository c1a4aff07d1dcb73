import { useRef, type PointerEvent } from "react";
import { clampPanelWidth, currentPanelWidth, resetPanelWidth, setPanelWidth, storePanelWidth, type PanelKind } from "./panels";

const labels: Record<PanelKind, string> = {
  sidebar: "Redimensionner la barre latérale",
  panel: "Redimensionner le panneau de droite",
};

/** The drag strip on a column's inner edge: the sidebar grows rightwards, the right panel leftwards. */
export function ResizeHandle({ kind }: { kind: PanelKind }) {
  const drag = useRef<{ x: number; width: number } | null>(null);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    drag.current = { x: e.clientX, width: currentPanelWidth(kind) };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    document.documentElement.classList.add("is-resizing");
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    setPanelWidth(kind, clampPanelWidth(kind, kind === "sidebar" ? d.width + dx : d.width - dx));
  };
  const onPointerEnd = () => {
    if (!drag.current) return;
    drag.current = null;
    document.documentElement.classList.remove("is-resizing");
    storePanelWidth(kind, currentPanelWidth(kind));
  };

  return (
    <div
      className={`resize-handle resize-handle-${kind}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={labels[kind]}
      title="Glisser pour redimensionner — double-clic : taille d’origine"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onLostPointerCapture={onPointerEnd}
      onDoubleClick={() => resetPanelWidth(kind)}
    />
  );
}
