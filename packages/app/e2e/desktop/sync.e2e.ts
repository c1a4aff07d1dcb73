/**
 * Sync from the real window, with the operating system's credential store (a private gnome-keyring) and
 * a stand-in home server on 127.0.0.1: the sync tab signs in, the password lands in the keyring and not
 * in the page's storage, the seeded notes reach the server, a change on the server reaches the window,
 * and a restart signs in again with the keyring's password.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type * as Y from "yjs";
import { startHomeServer, type HomeServer } from "../support/homeServer";
import { startKeyring, type Keyring } from "../support/keyring";
import { applySyncSettings } from "../support/syncTab";
import { launchDesktop, type DesktopApp } from "../support/webdriver";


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

describe("sync in the desktop window", () => {
  it("signs in from the sync tab, keeps the password in the keyring, replicates both ways and signs in again after a restart", async () => {
    app = await launchDesktop({ home: profile, env: keyring.env });
    await app.waitFor(() => document.querySelector(".app") !== null);

    expect(await applySyncSettings(app!, home.url, "camille", "mauvais")).toBe("Identifiants incorrects.");
    expect(await applySyncSettings(app!, home.url, "camille", "jardin-2026")).toBe("Connectée — synchronisation en temps réel");
    expect(home.logins.at(-1)).toEqual({ username: "camille", password: "jardin-2026", client: "desktop" });
    expect(await app.invoke("load_credential", { account: "sync-password" })).toBe("jardin-2026");
    const stored = await app.run(() => localStorage.getItem("tolvar.sync"));
    expect(JSON.parse(stored!)).toEqual({ enabled: true, url: home.url, username: "camille" });

    // The first-run notes written in the window reach the server's replica.
    const notes = home.doc("tolvar").getMap<Y.Map<unknown>>("notes");
    const titles = () => [...notes.values()].map((n) => n.get("title")).sort();
    await expect.poll(() => titles()).toContain("Bienvenue dans Tolvar Notes");

    // A note renamed on the server shows under its new title in the window.
    const [id, welcome] = [...notes.entries()].find(([, n]) => n.get("title") === "Bienvenue dans Tolvar Notes")!;
    welcome.set("title", "Bienvenue, renommée ailleurs");
    await app.waitFor(() => document.body.innerText.includes("Bienvenue, renommée ailleurs"));

    // After a restart the window signs in again with the keyring's password, and keeps the change.
    await app.close();
    const logins = home.logins.length;
    app = await launchDesktop({ home: profile, env: keyring.env });
    await app.waitFor(() => document.querySelector(".sidebar .sync-dot.connected, .sync-dot.connected") !== null);
    expect(home.logins.slice(logins)).toEqual([{ username: "camille", password: "jardin-2026", client: "desktop" }]);
    await app.waitFor(() => document.body.innerText.includes("Bienvenue, renommée ailleurs"));
    expect(notes.get(id)?.get("title")).toBe("Bienvenue, renommée ailleurs");
  });
});
