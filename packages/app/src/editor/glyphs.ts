import { createElement, type IconNode } from "lucide";

/** An icon of the interface's icon set as an SVG element, for editor DOM built outside React. */
export function glyph(icon: IconNode, size: number, strokeWidth: number): SVGElement {
  const svg = createElement(icon);
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("stroke-width", String(strokeWidth));
  svg.setAttribute("aria-hidden", "true");
  return svg;
}
