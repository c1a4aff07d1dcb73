// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { WebSocket } from "ws";
import { startHomeServer, type HomeServer } from "../../e2e/support/homeServer";
import { syncStatusText } from "./SyncStatusRow";
import type { SyncStatus } from "../sync/session";

const keyring = vi.hoisted(() => ({
  value: null as string | null,
  stored: [] as [string, string][],
  /** When set, reads wait for it: a keyring that answers late. */
  gate: null as Promise<void> | null,
  /** When set, reads fail with this text, as the host words it. */
  failure: null as string | null,
}));
vi.mock("../ui/platform", () => ({ isDesktop: true, isWeb: false }));
vi.mock("../bridge/credentials", () => ({
  loadCredential: async () => {
    await keyring.gate;
    if (keyring.failure) throw keyring.failure;
    return keyring.value;
  },
  storeCredential: async (account: string, value: string) => {
    keyring.stored.push([account, value]);
    keyring.value = value || null;
  },
}));

let home: HomeServer;
beforeAll(async () => {
  home = await startHomeServer({ users: { camille: "bon" } });
});
afterAll(async () => home?.close());

/** A page start on the desktop with the dialog opened on the sync tab. */
async function open() {
  vi.resetModules();
  const connection = await import("../sync/connection");
  connection.setProviderOptions({ WebSocketPolyfill: WebSocket as unknown as typeof globalThis.WebSocket, disableBc: true });
  const [sync, store] = await Promise.all([import("../sync"), import("../store")]);
  void sync.startSync(store.installWorkspace(store.createWorkspace()));
  const { SettingsDialog } = await import("./SettingsDialog");
  const view = render(<SettingsDialog initialTab="sync" onClose={() => {}} />);
  return { sync, view };
}

/** Waits for the page's state, however long a loaded machine takes to get there. */
const until = (check: () => void) => vi.waitFor(check, { interval: 20 });
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const statusText = () => document.querySelector(".sync-status-row")?.textContent?.trim();
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });

beforeEach(() => {
  localStorage.clear();
  keyring.value = null;
  keyring.stored = [];
  keyring.gate = null;
  keyring.failure = null;
});
afterEach(async () => {
  cleanup();
  const sync = await import("../sync");
  sync.connectSync({ enabled: false, url: "", username: "", password: "" });
});

test.each<[SyncStatus, string | null, string, boolean?]>([
  ["off", null, "Désactivée"],
  ["connecting", null, "Connexion en cours…"],
  ["connected", null, "Connectée — synchronisation en temps réel"],
  ["disconnected", null, "Serveur injoignable — mode hors ligne, reprise automatique"],
  ["disconnected", "Identifiants incorrects.", "Identifiants incorrects."],
  ["off", null, "Lecture du mot de passe enregistré…", true],
  // Once a connect has started, the status itself is true again.
  ["connecting", null, "Connexion en cours…", true],
])("status %s with error %j reads %j", (status, error, text, waitingForPassword = false) => {
  expect(syncStatusText(status, error, waitingForPassword)).toBe(text);
});

describe("the desktop sync tab", () => {
  test("is labelled Synchronisation; the fields follow the switch and start from the stored settings", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: false, url: "wss://maison.example", username: "camille" }));
    await open();
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Synchronisation");
    expect([field("Adresse du serveur").value, field("Nom d'utilisateur").value]).toEqual(["wss://maison.example", "camille"]);
    expect(field("Adresse du serveur").placeholder).toMatch(/^wss:\/\/[a-z.]+$/);
    const inputs = ["Adresse du serveur", "Nom d'utilisateur", "Mot de passe"];
    expect(inputs.map((n) => field(n).disabled)).toEqual([true, true, true]);
    fireEvent.click(field("Activer la synchronisation"));
    expect(inputs.map((n) => field(n).disabled)).toEqual([false, false, false]);
    expect(statusText()).toBe("Désactivée");
  });

  test("closing without Appliquer changes nothing stored", async () => {
    const before = JSON.stringify({ enabled: true, url: "wss://maison.example", username: "camille" });
    localStorage.setItem("tolvar.sync", before);
    const { view } = await open();
    type("Mot de passe", "nouveau");
    type("Adresse du serveur", "https://ailleurs.example");
    view.unmount();
    expect(localStorage.getItem("tolvar.sync")).toBe(before);
    expect(keyring.stored).toEqual([]);
  });

  test("Appliquer stores the settings, the password only in the keyring, and the status row follows the connection", async () => {
    await open();
    fireEvent.click(field("Activer la synchronisation"));
    type("Adresse du serveur", home.url);
    type("Nom d'utilisateur", "camille");
    type("Mot de passe", "mauvais");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Appliquer" })));
    await until(() => expect(statusText()).toBe("Identifiants incorrects."));
    expect(JSON.parse(localStorage.getItem("tolvar.sync")!)).toEqual({ enabled: true, url: home.url, username: "camille" });
    expect(keyring.stored).toEqual([["sync-password", "mauvais"]]);

    type("Mot de passe", "bon");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Appliquer" })));
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
    expect(keyring.stored.at(-1)).toEqual(["sync-password", "bon"]);
    expect(localStorage.getItem("tolvar.sync")).not.toContain("bon");
  });

  test("the next start signs in with the password from the keyring", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille" }));
    keyring.value = "bon";
    await open();
    // The dialog copy carries the password loaded from the keyring, masked by its field.
    expect(field("Mot de passe").value).toBe("bon");
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
  });

  test("a password left in the stored settings moves to the keyring at the next start, which still signs in", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille", password: "bon" }));
    await open();
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
    expect(JSON.parse(localStorage.getItem("tolvar.sync")!)).toEqual({ enabled: true, url: home.url, username: "camille" });
    expect(keyring.stored).toEqual([["sync-password", "bon"]]);
  });

  test("enabled with an address but no password: says the password is missing, no request", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille" }));
    const logins = home.logins.length;
    await open();
    await until(() =>
      expect(statusText()).toBe("Mot de passe manquant : renseignez-le dans Réglages → Synchronisation puis cliquez sur « Appliquer »."),
    );
    expect(home.logins.length).toBe(logins);
  });
});

describe("the sync tab opened before the keyring answered", () => {
  const stored = JSON.stringify({ enabled: true, url: "", username: "camille" });
  let answer: () => void;
  const lateKeyring = (value: string) => {
    keyring.value = value;
    keyring.gate = new Promise((resolve) => (answer = resolve));
  };

  test("Appliquer keeps the stored password, signs in with it, and the field shows it once read", async () => {
    localStorage.setItem("tolvar.sync", stored);
    lateKeyring("bon");
    await open();
    expect(field("Mot de passe").value).toBe("");
    type("Adresse du serveur", home.url);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Appliquer" })));
    answer();
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
    expect(keyring.stored).toEqual([]);
    expect(keyring.value).toBe("bon");
    expect(field("Mot de passe").value).toBe("bon");
  });

  test("while the keyring is being read, the status says so instead of « Désactivée »", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille" }));
    lateKeyring("bon");
    await open();
    expect(statusText()).toBe("Lecture du mot de passe enregistré…");
    expect(document.querySelector(".sync-status-row .sync-dot")?.className).toBe("sync-dot connecting");
    answer();
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
  });

  test("a password typed before the keyring answered is the one applied", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille" }));
    lateKeyring("ancien");
    await open();
    type("Mot de passe", "bon");
    answer();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Appliquer" })));
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
    expect(keyring.stored).toEqual([["sync-password", "bon"]]);
    expect(field("Mot de passe").value).toBe("bon");
  });

  test("a keyring that refuses the read is named in the status, and a typed password recovers", async () => {
    localStorage.setItem("tolvar.sync", JSON.stringify({ enabled: true, url: home.url, username: "camille" }));
    keyring.failure = "Le trousseau du système n'a pas répondu à temps.";
    await open();
    await until(() => expect(statusText()).toBe("Le trousseau du système n'a pas répondu à temps."));
    keyring.failure = null;
    type("Mot de passe", "bon");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Appliquer" })));
    await until(() => expect(statusText()).toBe("Connectée — synchronisation en temps réel"));
  });
});
