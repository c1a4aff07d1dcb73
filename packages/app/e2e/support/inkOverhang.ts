/**
 * Page-side (self-contained, for page.evaluate or a desktop run): how far the ink of `text`, drawn in the
 * face of the element `selector` names, stands outside the boxes that clip that element's line (the
 * element and its ancestors up to its row, for a text field its centred line box). The baseline comes
 * from a zero-size probe; the ink's height from the canvas metrics of the element's font.
 */
export interface Overhang {
  where: string;
  /** pixels of ink above the highest clip's top and below the lowest clip's bottom (0 when whole) */
  above: number;
  below: number;
}

export function inkOverhang({ selector, text, rows }: { selector: string; text: string; rows: string }): Overhang {
  const el = document.querySelector<HTMLElement>(selector);
  if (!el) throw new Error(`no ${selector}`);
  const style = getComputedStyle(el);
  const ctx = document.createElement("canvas").getContext("2d")!;
  ctx.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  const ink = ctx.measureText(text);
  const face = ctx.measureText("x");
  const clips: { top: number; bottom: number }[] = [];
  const rect = el.getBoundingClientRect();
  let baseline: number;
  if (el instanceof HTMLInputElement) {
    // A text field draws its one line centred in its content box and cuts it at the line's box.
    const px = (p: string) => parseFloat(style.getPropertyValue(p));
    const contentTop = rect.top + px("border-top-width") + px("padding-top");
    const contentHeight = rect.height - px("border-top-width") - px("border-bottom-width") - px("padding-top") - px("padding-bottom");
    const fontHeight = face.fontBoundingBoxAscent + face.fontBoundingBoxDescent;
    const line = style.lineHeight === "normal" ? fontHeight : parseFloat(style.lineHeight);
    const lineTop = contentTop + (contentHeight - line) / 2;
    baseline = lineTop + (line - fontHeight) / 2 + face.fontBoundingBoxAscent;
    clips.push({ top: lineTop, bottom: lineTop + line });
  } else {
    const probe = document.createElement("span");
    probe.style.cssText = "display:inline-block;width:0;height:0;vertical-align:baseline";
    el.prepend(probe);
    baseline = probe.getBoundingClientRect().bottom;
    probe.remove();
  }
  for (let node: HTMLElement | null = el; node && node !== document.body; node = node.parentElement) {
    const s = getComputedStyle(node);
    if (s.overflowY !== "visible" || s.overflowX !== "visible") {
      const r = node.getBoundingClientRect();
      clips.push({ top: r.top + parseFloat(s.borderTopWidth), bottom: r.bottom - parseFloat(s.borderBottomWidth) });
    }
    if (node.matches(rows)) break;
  }
  const inkTop = baseline - ink.actualBoundingBoxAscent;
  const inkBottom = baseline + ink.actualBoundingBoxDescent;
  const above = Math.max(0, ...clips.map((c) => c.top - inkTop));
  const below = Math.max(0, ...clips.map((c) => inkBottom - c.bottom));
  return { where: selector, above: Math.round(above * 100) / 100, below: Math.round(below * 100) / 100 };
}
