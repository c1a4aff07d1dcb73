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
