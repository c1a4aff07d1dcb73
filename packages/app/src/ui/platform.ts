/**
 * Whether the page runs inside the desktop host. Computed once at load: the host injects its bridge global
 * before any page script runs, and an ordinary browser never has it.
 */
declare global {
  interface Window {
    __TOLVAR_SHELL__?: unknown;
  }
}

export const isDesktop: boolean = typeof window !== "undefined" && window.__TOLVAR_SHELL__ !== undefined;
export const isWeb: boolean = !isDesktop;

/** Whether the keyboard is a Mac's, where shortcut hints name the Command key. */
export const isMac: boolean = typeof navigator !== "undefined" && /Mac|iPhone|iPad|iPod/.test(navigator.platform ?? "");

/**
 * A shortcut hint written the Mac way ("⌘K", "⇧⌘G") in the words of this keyboard: unchanged on a Mac,
 * "Ctrl+K" and "Ctrl+Maj+G" elsewhere (the shortcuts take Ctrl or Meta everywhere).
 */
export function keyHint(mac: string, onMac: boolean = isMac): string {
  if (onMac) return mac;
  return mac.replace(/(⇧?)⌘(⇧?)/g, (_all, before: string, after: string) => (before || after ? "Ctrl+Maj+" : "Ctrl+"));
}
