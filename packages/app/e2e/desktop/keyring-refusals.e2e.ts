/**
 * The assistant's key and the sync password typed in the real window while the system's keyring cannot
 * take them: each field says, in French with the host's reason, that the value is kept for this session
 * only; and a start that finds the keyring back with an older value does not use it.
 */
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { startKeyring, type Keyring } from "../support/keyring";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

vi.setConfig({ testTimeout: 300_000, hookTimeout: 180_000 });

let keyring: Keyring;
let profile: string;
let app: DesktopApp | undefined;
// A session bus that is not there: the keyring is out of reach, and the host says so at once.
const noKeyring = { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/tolvar-no-bus" };

beforeAll(async () => {
  keyring = await startKeyring();
  profile = mkdtempSync(join(tmpdir(), "tolvar-keyring-refusals-"));
});
afterAll(async () => {
  await app?.close();
  keyring?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

/** Opens the settings on a tab, by its label. */
async function openSettings(app: DesktopApp, tab: string): Promise<void> {
  await app.waitFor(() => !!document.querySelector('.rail-btn[aria-label="Réglages"]'));
  await app.run(() => (document.querySelector('.rail-btn[aria-label="Réglages"]') as HTMLButtonElement).click());
  await app.waitFor(() => document.querySelectorAll('[role="tab"]').length > 0);
  await app.run((label: string) => ([...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === label) as HTMLElement).click(), tab);
}

/** Types into the settings field whose label starts with `label`, as typing does. */
function typeInto(app: DesktopApp, label: string, value: string): Promise<void> {
  return app.run(
    (label: string, value: string) => {
      const field = [...document.querySelectorAll(".settings label")].find((l) => l.textContent?.startsWith(label))?.querySelector("input") as HTMLInputElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    },
    label,
    value,
  );
}

const fieldValue = (app: DesktopApp, label: string) =>
  app.run(
    (label: string) =>
      ([...document.querySelectorAll(".settings label")].find((l) => l.textContent?.startsWith(label))?.querySelector("input") as HTMLInputElement | null)?.value ?? null,
    label,
  );

const noticeText = (app: DesktopApp) => app.run(() => [...document.querySelectorAll(".secret-notice")].map((n) => n.textContent ?? "").join("\n"));

/** Switches a settings switch on, by its label. */
const switchOn = (app: DesktopApp, label: string) =>
  app.run((label: string) => {
    const input = [...document.querySelectorAll(".settings label")].find((l) => l.textContent === label)?.querySelector("input") as HTMLInputElement;
    if (!input.checked) input.click();
  }, label);

describe("secrets the keyring refuses", () => {
  test("kept for this session only, said where typed; the older ones are not used at the next start", async () => {
    // A first session stores a key and a password in the keyring.
    app = await launchDesktop({ home: profile, keepHome: true, env: keyring.env });
    await app.waitFor(() => !!document.querySelector(".app"));
    await app.invoke("store_credential", { account: "ai-api-key", value: "sk-ancienne" });
    await app.invoke("store_credential", { account: "sync-password", value: "ancien" });
    await app.close();

    // A session without the keyring: what is typed stays for this session, and each field says so.
    app = await launchDesktop({ home: profile, keepHome: true, env: noKeyring });
    await openSettings(app, "Intelligence artificielle");
    await switchOn(app, "Activer l'assistant IA");
    await app.run(() => ([...document.querySelectorAll(".settings button")].find((b) => b.textContent === "OpenAI") as HTMLElement).click());
    await app.waitFor(() => [...document.querySelectorAll(".settings label")].some((l) => l.textContent?.startsWith("Clé API")));
    await typeInto(app, "Clé API", "sk-nouvelle");
    await app.waitFor(() => (document.querySelector(".secret-notice")?.textContent ?? "").includes("session seulement"));
    const keyNotice = await noticeText(app);
    expect(keyNotice).toContain("Clé gardée pour cette session seulement");
    expect(keyNotice).toContain("Impossible d'enregistrer l'identifiant « ai-api-key »");
    expect(await fieldValue(app, "Clé API")).toBe("sk-nouvelle");

    await openSettings(app, "Synchronisation");
    await switchOn(app, "Activer la synchronisation");
    await typeInto(app, "Adresse du serveur", "ws://127.0.0.1:9");
    await typeInto(app, "Nom d'utilisateur", "camille");
    await typeInto(app, "Mot de passe", "nouveau");
    await app.run(() => ([...document.querySelectorAll(".settings button")].find((b) => b.textContent === "Appliquer") as HTMLElement).click());
    await app.waitFor(() => (document.querySelector(".secret-notice")?.textContent ?? "").includes("session seulement"));
    const passwordNotice = await noticeText(app);
    expect(passwordNotice).toContain("Mot de passe gardé pour cette session seulement");
    expect(passwordNotice).toContain("Impossible d'enregistrer l'identifiant « sync-password »");
    await app.close();

    // The keyring is back, still holding the older values: they are not used, and are taken out of it.
    app = await launchDesktop({ home: profile, keepHome: true, env: keyring.env });
    await openSettings(app, "Synchronisation");
    await app.waitFor(() => (document.querySelector(".secret-notice")?.textContent ?? "").includes("n'est pas utilisé"));
    expect(await fieldValue(app, "Mot de passe")).toBe("");
    await openSettings(app, "Intelligence artificielle");
    await app.waitFor(() => (document.querySelector(".secret-notice")?.textContent ?? "").includes("n'est pas utilisée"));
    expect(await fieldValue(app, "Clé API")).toBe("");
    expect(await app.invoke("load_credential", { account: "sync-password" })).toBeNull();
    expect(await app.invoke("load_credential", { account: "ai-api-key" })).toBeNull();
    const stored = await app.run(() => [localStorage.getItem("tolvar.ai"), localStorage.getItem("tolvar.sync")].join(" "));
    expect(stored).not.toMatch(/sk-|ancien|nouveau/);
  });
});
