/**
 * When the page's process ends under it (a crash, the memory limit, a kill), the desktop host loads the
 * page again with a mark in its address. The user, who saw the window go blank or freeze, is told what
 * happened and that nothing stored is lost; the mark is then taken out of the address so that it is told
 * once, not on every later load.
 */
import "./restartNotice.css";

/** The mark the host adds to the address (its name and value). */
export const reloadedAfterEnd = { key: "relance", value: "arret" } as const;

export const restartNoticeText =
  "La page s'est arrêtée de façon inattendue et a été rechargée ; tout ce qui était enregistré est conservé";

/** The address without the mark, or null when the address carries none. */
export function withoutReloadMark(href: string): string | null {
  const url = new URL(href);
  if (url.searchParams.get(reloadedAfterEnd.key) !== reloadedAfterEnd.value) return null;
  url.searchParams.delete(reloadedAfterEnd.key);
  return url.pathname + (url.searchParams.size > 0 ? `?${url.searchParams}` : "") + url.hash;
}

/** Shows the notice when the host reloaded the page after its process ended; answers whether it did. */
export function showRestartNotice(doc: Document = document, win: Window = window): boolean {
  const clean = withoutReloadMark(win.location.href);
  if (clean === null) return false;
  win.history.replaceState(win.history.state, "", clean);
  const box = doc.createElement("div");
  box.className = "restart-notice";
  box.setAttribute("role", "alert");
  const text = doc.createElement("span");
  text.className = "restart-notice-text";
  text.textContent = restartNoticeText;
  const close = doc.createElement("button");
  close.type = "button";
  close.className = "restart-notice-close";
  close.setAttribute("aria-label", "Fermer");
  close.textContent = "×";
  close.addEventListener("click", () => box.remove());
  box.append(text, close);
  doc.body.append(box);
  return true;
}
