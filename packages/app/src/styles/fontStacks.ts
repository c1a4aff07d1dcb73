/**
 * The interface's font stacks without their leading families that this machine does not have. WebKit
 * looks every family of a stack up in the system's fonts, in order, for each size and weight the page
 * uses, until one is there; a miss is not remembered across sizes. The design's first choices are rarely
 * installed (on Linux, fontconfig goes through all three before Helvetica), and those lookups cost the
 * first layout 60-100 ms. Families after the first one present stay: they still serve the characters
 * that one lacks, so the text looks exactly as with the full stack.
 */

/**
 * The root's variables holding stacks of system families. No web font may join them: one still loading
 * would measure as missing.
 */
export const trimmedStackVariables = ["--font-text", "--font-sans"] as const;

const genericFamilies = new Set([
  "serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "ui-serif", "ui-sans-serif",
  "ui-monospace", "ui-rounded", "math", "emoji", "fangsong", "-apple-system", "blinkmacsystemfont",
]);

/** The families of a CSS font-family list, unquoted, in order. */
export function parseFamilies(stack: string): string[] {
  const families: string[] = [];
  for (const match of stack.matchAll(/\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^,]+))\s*(?:,|$)/g)) {
    const quoted = match[1] ?? match[2];
    const family = quoted !== undefined ? quoted.replace(/\\(.)/g, "$1") : match[3].trim();
    if (family) families.push(family);
  }
  return families;
}

/** A CSS font-family list naming `families`: generic names bare, the others quoted. */
export function familyList(families: readonly string[]): string {
  return families
    .map((f) => (genericFamilies.has(f.toLowerCase()) ? f : `"${f.replace(/["\\]/g, "\\$&")}"`))
    .join(", ");
}

/** The stack from its first family that is generic or `present` on; the whole stack when none is. */
export function fromFirstPresent(families: readonly string[], present: (family: string) => boolean): string[] {
  const first = families.findIndex((f) => genericFamilies.has(f.toLowerCase()) || present(f));
  return first <= 0 ? [...families] : families.slice(first);
}

/** The widths of a sample text set in each of several CSS font-family lists (a test passes its own). */
export type FontMeasure = (lists: readonly string[]) => number[];

const sample = "mmmmmmmmmmlli WWQ@#0123456789 àéçœ";
const baselines = ["monospace", "serif"] as const;

/**
 * The families of `families` that are installed, as the page's own text finds them: a text set in
 * "<family>, <generic>" measures as the generic alone only when the family is missing (it then falls
 * back to it), for both of two generics of different widths. Aliases count as installed.
 */
export function installedFamilies(families: readonly string[], measure: FontMeasure): Set<string> {
  const lists = [...baselines, ...families.flatMap((f) => baselines.map((g) => `${familyList([f])}, ${g}`))];
  const widths = measure(lists);
  const generic = widths.slice(0, baselines.length);
  const at = (family: number, baseline: number) => widths[baselines.length * (family + 1) + baseline];
  return new Set(families.filter((_, i) => generic.some((width, j) => at(i, j) !== width)));
}

/**
 * Measures in the page itself, in one layout of a hidden box: the text goes through the same font
 * lookups as the interface's. (A canvas would do too, but creating one can start the GPU's set-up.)
 */
export function pageMeasure(doc: Document): FontMeasure {
  return (lists) => {
    const box = doc.createElement("div");
    box.setAttribute("aria-hidden", "true");
    box.style.cssText =
      "position:absolute;top:0;left:0;visibility:hidden;pointer-events:none;font:normal 400 40px/1 serif;white-space:nowrap";
    for (const list of lists) {
      const line = doc.createElement("span");
      line.style.cssText = "display:block;width:max-content";
      line.style.fontFamily = list;
      line.textContent = sample;
      box.append(line);
    }
    doc.body.append(box);
    const widths = [...box.children].map((line) => line.getBoundingClientRect().width);
    box.remove();
    return widths;
  };
}

/** The families a stack may lose: those before its first generic name. */
function leadingFamilies(families: readonly string[]): string[] {
  const generic = families.findIndex((f) => genericFamilies.has(f.toLowerCase()));
  return generic < 0 ? [...families] : families.slice(0, generic);
}

/**
 * Sets each stack variable of `root` to its stack from the first family installed, where that drops
 * some; called before the first layout, it costs one small layout of its own.
 */
export function trimFontStacks(root: HTMLElement, measure: FontMeasure): void {
  const style = getComputedStyle(root);
  const stacks = trimmedStackVariables.map((name) => [name, parseFamilies(style.getPropertyValue(name))] as const);
  const candidates = [...new Set(stacks.flatMap(([, families]) => leadingFamilies(families)))];
  if (candidates.length === 0) return;
  const installed = installedFamilies(candidates, measure);
  for (const [name, families] of stacks) {
    const kept = fromFirstPresent(families, (f) => installed.has(f));
    if (kept.length < families.length) root.style.setProperty(name, familyList(kept));
  }
}
