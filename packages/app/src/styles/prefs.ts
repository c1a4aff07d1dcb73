import { useEffect, useState } from "react";

/** The user's display choices; every visual rule follows from the attributes and variables they set. */
export interface DisplayPrefs {
  theme: "light" | "dark" | "system";
  fontSize: number;
  fontFamily: "sans" | "serif" | "mono";
  editorWidth: number;
  density: "comfortable" | "compact";
  showMdExtension: boolean;
}

export const prefsKey = "tolvar.prefs";

export const defaultPrefs: Readonly<DisplayPrefs> = Object.freeze({
  theme: "system",
  fontSize: 16,
  fontFamily: "sans",
  editorWidth: 72,
  density: "comfortable",
  showMdExtension: true,
});

export const editorFontStacks: Readonly<Record<DisplayPrefs["fontFamily"], string>> = Object.freeze({
  sans: "var(--ui-font)", // the interface's own stack, trimmed to this machine's fonts (fontStacks.ts)
  serif: "'Iowan Old Style', 'Charter', Georgia, 'Times New Roman', serif",
  mono: "'JetBrains Mono', 'SF Mono', 'Cascadia Code', Menlo, Consolas, monospace",
});

type PrefsListener = (prefs: DisplayPrefs) => void;

/** The desktop's colour scheme, followed from the start on. */
let darkSchemeQuery: MediaQueryList | null = null;
const prefsListeners = new Set<PrefsListener>();
let currentPrefs: DisplayPrefs = loadPrefs();

/** Stored fields over the defaults; fields beyond the known six are kept and written back. */
function loadPrefs(): DisplayPrefs {
  try {
    const raw = localStorage.getItem(prefsKey);
    if (raw) {
      const parsed: unknown = JSON.parse(raw);
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
        return { ...defaultPrefs, ...(parsed as Partial<DisplayPrefs>) };
      }
    }
  } catch {
    // Unreadable storage or JSON: the defaults, silently; the stored text stays until the next change.
  }
  return { ...defaultPrefs };
}

export function getPrefs(): DisplayPrefs {
  return currentPrefs;
}

export function effectiveTheme(prefs: DisplayPrefs = currentPrefs): "light" | "dark" {
  if (prefs.theme === "system") return darkSchemeQuery?.matches ? "dark" : "light";
  return prefs.theme;
}

function applyPrefs(prefs: DisplayPrefs): void {
  const root = document.documentElement;
  root.setAttribute("data-theme", effectiveTheme(prefs));
  root.setAttribute("data-density", prefs.density);
  root.style.setProperty("--editor-font-size", `${prefs.fontSize}px`);
  root.style.setProperty("--editor-width", `${prefs.editorWidth}ch`);
  // An unknown family falls back to the interface text stack, the stylesheet's own default.
  const stack = Object.prototype.hasOwnProperty.call(editorFontStacks, prefs.fontFamily)
    ? editorFontStacks[prefs.fontFamily]
    : "var(--ui-font)";
  root.style.setProperty("--editor-font-family", stack);
}

export function updatePrefs(patch: Partial<DisplayPrefs>): void {
  currentPrefs = { ...currentPrefs, ...patch };
  // A storage failure reaches the caller, after the record changed and before it is applied or announced.
  localStorage.setItem(prefsKey, JSON.stringify(currentPrefs));
  applyPrefs(currentPrefs);
  for (const listener of [...prefsListeners]) listener(currentPrefs);
}

export function subscribePrefs(listener: PrefsListener): () => void {
  prefsListeners.add(listener);
  return () => {
    prefsListeners.delete(listener);
  };
}

export function usePrefs(): DisplayPrefs {
  const [prefs, setPrefs] = useState(currentPrefs);
  useEffect(() => {
    setPrefs(currentPrefs); // an update between the first render and the effect
    return subscribePrefs(setPrefs);
  }, []);
  return prefs;
}

/** The theme button's and the palette's toggle: always to an explicit theme, opposite of what shows. */
export function toggleTheme(): void {
  updatePrefs({ theme: effectiveTheme() === "dark" ? "light" : "dark" });
}

/**
 * The display preferences' start: applied to the root element before the first render, and "system"
 * following the desktop's scheme live. Answers the function that stops following it.
 */
export function startPrefs(): () => void {
  darkSchemeQuery = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  currentPrefs = loadPrefs();
  applyPrefs(currentPrefs);
  const schemeChanged = () => {
    if (currentPrefs.theme !== "system") return;
    applyPrefs(currentPrefs);
    // What shows changed though nothing stored did: a fresh record makes readers (the theme button) render again.
    currentPrefs = { ...currentPrefs };
    for (const listener of [...prefsListeners]) listener(currentPrefs);
  };
  const query = darkSchemeQuery;
  query?.addEventListener?.("change", schemeChanged);
  return () => query?.removeEventListener?.("change", schemeChanged);
}
