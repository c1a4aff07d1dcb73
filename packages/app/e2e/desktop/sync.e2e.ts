/**
 * Sync from the real window, with the operating system's credential store (a private gnome-keyring) and
 * a stand-in home server on 127.0.0.1: the sync tab signs in, the password lands in the keyring and not
 * in the page's storage, the seeded notes reach the server, a change on the server reaches the window,
 * and a restart signs in again with the keyring's password.
 */
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type * as Y from "yjs";
import { startHomeServer, type HomeServer } from "../support/homeServer";
import { startKeyring, type Keyring } from "../support/keyring";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: 180_000, hookTimeout: 180_000 });

let keyring: Keyring;
let home: HomeServer;
let profile: string;
let app: DesktopApp | undefined;

beforeAll(async () => {
  [keyring, home] = await Promise.all([startKeyring(), startHomeServer({ users: { camille: "jardin-2026" } })]);
  profile = mkdtempSync(join(tmpdir(), "tolvar-sync-window-"));
});
afterAll(async () => {
  await app?.close();
  keyring?.close();
  await home?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

/** Fills the sync tab the way typing does (React reads the native value setter's input events) and applies. */
function applySyncSettings(url: string, username: string, password: string): Promise<string> {
  return app!.run(
    async (url: string, username: string, password: string) => {
      const wait = async (find: () => Element | null | undefined) => {
        for (let i = 0; i < 200; i++) {
          const el = find();
          if (el) return el as HTMLElement;
          await new Promise((r) => setTimeout(r, 50));
        }
        throw new Error("not found");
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
      for (let i = 0; i < 100 && row.textContent === before; i++) await new Promise((r) => setTimeout(r, 50));
      for (let i = 0; i < 300 && /Connexion en cours/.test(row.textContent ?? ""); i++) await new Promise((r) => setTimeout(r, 50));
      return row.textContent?.trim() ?? "";
    },
    url,
    username,
    password,
  );
}

describe("sync in the desktop window", () => {
  it("signs in from the sync tab, keeps the password in the keyring, replicates both ways and signs in again after a restart", async () => {
    app = await launchDesktop({ home: profile, env: keyring.env });
    await app.waitFor(() => document.querySelector(".app") !== null);

    expect(await applySyncSettings(home.url, "camille", "mauvais")).toBe("Identifiants incorrects.");
    expect(await applySyncSettings(home.url, "camille", "jardin-2026")).toBe("Connectée — synchronisation en temps réel");
    expect(home.logins.at(-1)).toEqual({ username: "camille", password: "jardin-2026", client: "desktop" });
    expect(await app.invoke("load_credential", { account: "sync-password" })).toBe("jardin-2026");
    const stored = await app.run(() => localStorage.getItem("tolvar.sync"));
    expect(JSON.parse(stored!)).toEqual({ enabled: true, url: home.url, username: "camille" });

    // The first-run notes written in the window reach the server's replica.
    const notes = home.doc("tolvar").getMap<Y.Map<unknown>>("notes");
    const titles = () => [...notes.values()].map((n) => n.get("title")).sort();
    await expect.poll(() => titles(), { timeout: 20_000 }).toContain("Bienvenue dans Tolvar Notes");

    // A note renamed on the server shows under its new title in the window.
    const [id, welcome] = [...notes.entries()].find(([, n]) => n.get("title") === "Bienvenue dans Tolvar Notes")!;
    welcome.set("title", "Bienvenue, renommée ailleurs");
    await app.waitFor(() => document.body.innerText.includes("Bienvenue, renommée ailleurs"));

    // After a restart the window signs in again with the keyring's password, and keeps the change.
    await app.close();
    const logins = home.logins.length;
    app = await launchDesktop({ home: profile, env: keyring.env });
    await app.waitFor(() => document.querySelector(".sidebar .sync-dot.connected, .sync-dot.connected") !== null, 60_000);
    expect(home.logins.slice(logins)).toEqual([{ username: "camille", password: "jardin-2026", client: "desktop" }]);
    await app.waitFor(() => document.body.innerText.includes("Bienvenue, renommée ailleurs"));
    expect(notes.get(id)?.get("title")).toBe("Bienvenue, renommée ailleurs");
  });
});
