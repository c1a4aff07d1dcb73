import { waitLimitMs } from "./patience";
import type { DesktopApp } from "./webdriver";

/**
 * Fills the desktop window's sync tab the way typing does (React reads the native value setter's input
 * events), applies, and answers the status row's text once it has settled.
 */
export function applySyncSettings(app: DesktopApp, url: string, username: string, password: string): Promise<string> {
  return app.run(
    async (url: string, username: string, password: string, limitMs: number) => {
      const deadline = Date.now() + limitMs;
      const pause = () => new Promise((r) => setTimeout(r, 50));
      const wait = async (find: () => Element | null | undefined) => {
        for (;;) {
          const el = find();
          if (el) return el as HTMLElement;
          if (Date.now() > deadline) throw new Error("not found");
          await pause();
        }
      };
      (await wait(() => document.querySelector('.rail-btn[aria-label="Réglages"]'))).click();
      const tab = await wait(() => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === "Synchronisation"));
      tab.click();
      const byLabel = (text: string) =>
        [...document.querySelectorAll(".settings label")].find((l) => l.textContent?.startsWith(text))?.querySelector("input") as HTMLInputElement;
      const toggle = await wait(() => byLabel("Activer la synchronisation"));
      if (!(toggle as HTMLInputElement).checked) toggle.click();
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      for (const [label, value] of [["Adresse du serveur", url], ["Nom d'utilisateur", username], ["Mot de passe", password]]) {
        const input = byLabel(label!);
        setter.call(input, value);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
      const apply = [...document.querySelectorAll(".settings button")].find((b) => b.textContent === "Appliquer") as HTMLElement;
      const row = await wait(() => document.querySelector(".sync-status-row"));
      const before = row.textContent;
      apply.click();
      // The row first leaves what it showed before (it goes through "Connexion en cours…"), then settles.
      while (row.textContent === before && Date.now() < deadline) await pause();
      while (/Connexion en cours/.test(row.textContent ?? "") && Date.now() < deadline) await pause();
      return row.textContent?.trim() ?? "";
    },
    url,
    username,
    password,
    waitLimitMs,
  );
}
