// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from "vitest";

type Settings = typeof import("./settings");

/** The credential store as the host answers it: a value, nothing, or a refusal. */
interface Keyring {
  value: string | null;
  fails?: "load" | "store" | "both";
  stored: [string, string][];
}

/** A page load of the settings module, on the desktop (with a keyring) or in a browser. */
async function page(desktop: boolean, keyring: Keyring = { value: null, stored: [] }): Promise<Settings> {
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: desktop, isWeb: !desktop }));
  vi.doMock("../bridge/credentials", () => ({
    loadCredential: vi.fn(async (account: string) => {
      if (keyring.fails === "load" || keyring.fails === "both") throw "Impossible de lire l'identifiant";
      return account === "sync-password" ? keyring.value : null;
    }),
    storeCredential: vi.fn(async (account: string, value: string) => {
      if (keyring.fails === "store" || keyring.fails === "both") throw "Impossible d'enregistrer l'identifiant";
      keyring.stored.push([account, value]);
      keyring.value = value || null;
    }),
  }));
  return import("./settings");
}

const stored = () => localStorage.getItem("tolvar.sync");

beforeEach(() => localStorage.clear());

describe("reading the settings", () => {
  test.each([
    { text: null, expected: { enabled: false, url: "wss://notes.maison.example", username: "" } },
    { text: "", expected: { enabled: false, url: "wss://notes.maison.example", username: "" } },
    { text: "{pas du json", expected: { enabled: false, url: "wss://notes.maison.example", username: "" } },
    { text: '{"enabled":true}', expected: { enabled: true, url: "", username: "" } },
    { text: '{"enabled":"oui","url":5,"username":"camille"}', expected: { enabled: false, url: "", username: "camille" } },
  ])("stored $text", async ({ text, expected }) => {
    if (text !== null) localStorage.setItem("tolvar.sync", text);
    const s = await page(false);
    expect(s.loadSyncSettings()).toEqual({ ...expected, password: "" });
  });
});

describe("the password at start-up", () => {
  const withLegacy = JSON.stringify({ enabled: true, url: "wss://n.example", username: "cam", password: "ancien", theme: 1 });
  const withoutPassword = JSON.stringify({ enabled: true, url: "wss://n.example", username: "cam", theme: 1 });

  test.each([
    // A password left in the JSON moves to the credential store and out of the JSON.
    { desktop: true, text: withLegacy, keyring: { value: null }, password: "ancien", after: withoutPassword, stored: [["sync-password", "ancien"]] },
    // If the store refuses it, it stays where it was rather than being lost.
    { desktop: true, text: withLegacy, keyring: { value: null, fails: "store" }, password: "ancien", after: withLegacy, stored: [] },
    // A browser has no store: it is taken into memory only.
    { desktop: false, text: withLegacy, keyring: { value: "x" }, password: "ancien", after: withoutPassword, stored: [] },
    { desktop: true, text: withoutPassword, keyring: { value: "du trousseau" }, password: "du trousseau", after: withoutPassword, stored: [] },
    { desktop: true, text: withoutPassword, keyring: { value: null }, password: "", after: withoutPassword, stored: [] },
    { desktop: true, text: withoutPassword, keyring: { value: "x", fails: "load" }, password: "", after: withoutPassword, stored: [] },
    { desktop: false, text: withoutPassword, keyring: { value: "x" }, password: "", after: withoutPassword, stored: [] },
  ] as const)("desktop $desktop, keyring $keyring", async ({ desktop, text, keyring, password, after, stored: expectedStored }) => {
    localStorage.setItem("tolvar.sync", text);
    const ring: Keyring = { ...keyring, stored: [] } as Keyring;
    const s = await page(desktop, ring);
    await s.loadSyncPassword();
    expect(s.loadSyncSettings().password).toBe(password);
    expect(stored()).toBe(after);
    expect(ring.stored).toEqual(expectedStored);
  });
});

describe("saving", () => {
  const settings = { enabled: true, url: "https://maison.example", username: "cam", password: "neuf" };

  test("writes the settings without the password, keeping other stored keys; the password goes to the keyring", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: false, url: "x", room: "perso" }));
    const ring: Keyring = { value: null, stored: [] };
    const s = await page(true, ring);
    await s.storeSyncSettings(settings);
    expect(JSON.parse(stored()!)).toEqual({ enabled: true, url: "https://maison.example", username: "cam", room: "perso" });
    expect(stored()).not.toContain("neuf");
    expect(ring.stored).toEqual([["sync-password", "neuf"]]);
    expect(s.loadSyncSettings()).toEqual(settings);
  });

  test.each([
    { label: "an unchanged password is not stored again", first: "neuf", second: "neuf", stored: [["sync-password", "neuf"]] },
    { label: "an emptied password removes the entry", first: "neuf", second: "", stored: [["sync-password", "neuf"], ["sync-password", ""]] },
  ])("$label", async ({ first, second, stored: expected }) => {
    const ring: Keyring = { value: null, stored: [] };
    const s = await page(true, ring);
    await s.storeSyncSettings({ ...settings, password: first });
    await s.storeSyncSettings({ ...settings, password: second });
    expect(ring.stored).toEqual(expected);
    expect(s.getSyncPassword()).toBe(second);
  });

  test("a keyring that refuses is not reported; the password stays in memory", async () => {
    const s = await page(true, { value: null, fails: "both", stored: [] });
    await expect(s.storeSyncSettings(settings)).resolves.toBeUndefined();
    expect(s.loadSyncSettings().password).toBe("neuf");
    expect(stored()).not.toContain("neuf");
  });

  test("a browser keeps the password in memory only", async () => {
    const ring: Keyring = { value: null, stored: [] };
    const s = await page(false, ring);
    await s.storeSyncSettings(settings);
    expect(ring.stored).toEqual([]);
    expect(s.loadSyncSettings().password).toBe("neuf");
    expect(stored()).not.toContain("neuf");
  });
});
