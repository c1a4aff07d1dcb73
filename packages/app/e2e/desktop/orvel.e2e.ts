/**
 * Orvel from the real window: without a sync sign-in the panel only says how to get one and calls
 * nothing; once the sync tab has signed in, the panel talks to that server with the sign-in's token
 * (no cookie session), through the web view's cross-origin fetch.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHomeServer, type HomeServer } from "../support/homeServer";
import { startKeyring, type Keyring } from "../support/keyring";
import { applySyncSettings } from "../support/syncTab";
import { launchDesktop, type DesktopApp } from "../support/webdriver";


let keyring: Keyring;
let home: HomeServer;
let profile: string;
let app: DesktopApp | undefined;

beforeAll(async () => {
  [keyring, home] = await Promise.all([startKeyring(), startHomeServer({ users: { camille: "jardin-2026" }, orvel: true })]);
  profile = mkdtempSync(join(tmpdir(), "tolvar-orvel-window-"));
});
afterAll(async () => {
  await app?.close();
  keyring?.close();
  await home?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const panelText = () => app!.run(() => document.querySelector('[role="dialog"][aria-label="Tolvar Orvel"]')?.textContent ?? null);
// The rail's button rather than the shortcut: its handler exists with the first render, where the
// window's key listener is added only once React runs its effects, which a busy machine can delay
// past the first script.
const openOrvel = () => app!.run(() => (document.querySelector('.left-rail button[aria-label="Ouvrir Orvel"]') as HTMLElement).click());
const closeOrvel = () =>
  app!.run(() => (document.querySelector('[role="dialog"][aria-label="Tolvar Orvel"] button[aria-label="Fermer"]') as HTMLElement).click());

describe("Orvel in the desktop window", () => {
  it("needs the sync sign-in, then asks that server with its token", async () => {
    app = await launchDesktop({ home: profile, env: keyring.env });
    await app.waitFor(() => document.querySelector(".app") !== null);

    await openOrvel();
    await app.waitFor(() => document.querySelector('[role="dialog"][aria-label="Tolvar Orvel"]') !== null);
    expect(await panelText()).toContain("activez la synchronisation dans les réglages");
    await closeOrvel();
    expect(home.orvelCalls).toEqual([]);

    expect(await applySyncSettings(app, home.url, "camille", "jardin-2026")).toBe("Connectée — synchronisation en temps réel");
    await app.run(() => (document.querySelector('.settings button[aria-label="Fermer"]') as HTMLElement).click());

    await openOrvel();
    await app.waitFor(() => document.querySelector('input[aria-label="Question à Orvel"]') !== null);
    await app.run(() => {
      const input = document.querySelector('input[aria-label="Question à Orvel"]') as HTMLInputElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Pourquoi atlas est-il lent ?");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      input.form!.requestSubmit();
    });
    await app.waitFor(() => document.querySelector(".orvel-msg-assistant strong")?.textContent === "Pourquoi atlas est-il lent ?");
    expect(await app.run(() => document.querySelector(".orvel-meta")?.textContent)).toBe("Ollama PC1.2 sInsérer dans la note");
    expect(home.orvelCalls.filter((c) => c.method === "POST")).toEqual([
      { method: "POST", path: "/chat/conversations", auth: "token", csrf: "missing" },
    ]);
    expect(home.orvelCalls.every((c) => c.auth === "token")).toBe(true);
    expect(await app.run(() => localStorage.getItem("tolvar.orvel.conversation"))).toBe("conv-1");
  });
});
