/**
 * The rasteriser understands only rgb(), rgba(), hsl() and hex colours, and fails the whole export on any
 * other colour function; the theme's tokens mix colours in oklch, which web views report as oklch() or
 * color(). Each such value in the printed copy is replaced by the plain colour the engine itself paints.
 */
const colorProperties = [
  "color",
  "background-color",
  "background-image",
  "border-top-color",
  "border-right-color",
  "border-bottom-color",
  "border-left-color",
  "box-shadow",
  "text-shadow",
  "text-decoration-color",
  "-webkit-text-stroke-color",
];

// A colour function with at most one level of nested parentheses inside (color-mix of var-free values).
const modernColor = /\b(?:oklch|oklab|lab|lch|hwb|color|color-mix)\((?:[^()]|\([^()]*\))*\)/g;
const hasModernColor = new RegExp(modernColor.source);

/** Paints the colour on one pixel and reads it back: the engine's own conversion, whatever the syntax. */
function pixelConverter(): (value: string) => string {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const cache = new Map<string, string>();
  return (value) => {
    const known = cache.get(value);
    if (known !== undefined) return known;
    let out = "rgba(0, 0, 0, 0)";
    if (ctx) {
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = "rgba(0, 0, 0, 0)";
      ctx.fillStyle = value;
      ctx.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
      out = a === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${(a / 255).toFixed(3)})`;
    }
    cache.set(value, out);
    return out;
  };
}

/** Rewrites, as inline styles, every colour of `root` and its descendants that the rasteriser cannot read. */
export function flattenColors(root: HTMLElement): void {
  const view = root.ownerDocument.defaultView ?? window;
  const convert = pixelConverter();
  const elements = [root, ...Array.from(root.querySelectorAll<HTMLElement>("*"))];
  for (const el of elements) {
    const style = view.getComputedStyle(el);
    for (const prop of colorProperties) {
      const value = style.getPropertyValue(prop);
      if (!value || !hasModernColor.test(value)) continue;
      el.style.setProperty(prop, value.replace(modernColor, (fn) => convert(fn)), "important");
    }
  }
}
