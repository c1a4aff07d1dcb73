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

/** What the probe needs of a canvas context: set a font, measure a text. */
export interface TextMeasure {
  font: string;
  measureText(text: string): { width: number };
}

const sample = "mmmmmmmmmmlli WWQ@#0123456789 àéçœ";
const baselines = ["monospace", "serif"] as const;

/**
 * Whether a family is installed, as the page's own text would find it: a text set in "<family>, <generic>"
 * measures as the generic alone only when the family is missing (it then falls back to it), for both of
 * two generics of different widths. The canvas resolves families through the same font cache as the
 * page's text, aliases included.
 */
export function installedFamilyProbe(context: TextMeasure): (family: string) => boolean {
  const width = (font: string) => {
    context.font = font;
    return context.measureText(sample).width;
  };
  const generic = baselines.map((g) => width(`40px ${g}`));
  const known = new Map<string, boolean>();
  return (family) => {
    let present = known.get(family);
    if (present === undefined) {
      present = baselines.some((g, i) => width(`40px ${familyList([family])}, ${g}`) !== generic[i]);
      known.set(family, present);
    }
    return present;
  };
}

/**
 * Sets each stack variable of `root` to its stack from the first family present, where that drops some;
 * called before the first layout. Without a canvas context, the stacks stay whole.
 */
export function trimFontStacks(root: HTMLElement, context: TextMeasure | null): void {
  if (!context) return;
  const present = installedFamilyProbe(context);
  const style = getComputedStyle(root);
  for (const name of trimmedStackVariables) {
    const families = parseFamilies(style.getPropertyValue(name));
    const kept = fromFirstPresent(families, present);
    if (kept.length < families.length) root.style.setProperty(name, familyList(kept));
  }
}
