// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { decideLoaded } from "../bridge/keptSecrets";

/**
 * The system's keyring as the host answers it, kept across page starts: entries by account, and whether
 * it refuses every request (no Secret Service), with the host's French reason.
 */
const keyring = {
  entries: new Map<string, string>(),
  refusing: false,
  calls: [] as [string, Record<string, string>][],
};
const refusal = (account: string, removing: boolean) =>
  `Impossible ${removing ? "de supprimer" : "d'enregistrer"} l'identifiant « ${account} » : le trousseau du système est injoignable ou a refusé l'opération.`;

async function invoke(cmd: string, args: Record<string, string>): Promise<unknown> {
  keyring.calls.push([cmd, args]);
  if (cmd === "load_credential") {
    if (keyring.refusing) throw `Impossible de lire l'identifiant « ${args.account} » : le trousseau du système est injoignable ou a refusé l'opération.`;
    return keyring.entries.get(args.account) ?? null;
  }
  if (cmd === "store_credential") {
    if (keyring.refusing) throw refusal(args.account, args.value === "");
    if (args.value === "") keyring.entries.delete(args.account);
    else keyring.entries.set(args.account, args.value);
    return null;
  }
  return null;
}

/** A page start on the desktop: fresh modules over the same local storage and keyring. */
async function start() {
  vi.resetModules();
  vi.doMock("../ui/platform", async (original) => ({ ...(await original<object>()), isDesktop: true, isWeb: false }));
  vi.doMock("../bridge/core", () => ({ invoke }));
  vi.doMock("../ai/aiRequests", () => ({ testAiConnection: vi.fn() }));
}

const until = (check: () => void) => vi.waitFor(check, { interval: 10 });

beforeEach(() => {
  localStorage.clear();
  keyring.entries.clear();
  keyring.refusing = false;
  keyring.calls = [];
});
afterEach(() => {
  cleanup();
  vi.doUnmock("../ui/platform");
  vi.doUnmock("../bridge/core");
  vi.doUnmock("../ai/aiRequests");
});

describe("what a start does with the keyring's value", () => {
  test.each([
    { value: "ancien", lastRefused: false, use: "ancien", removeStale: false },
    { value: null, lastRefused: false, use: null, removeStale: false },
    { value: "ancien", lastRefused: true, use: null, removeStale: true },
    { value: null, lastRefused: true, use: null, removeStale: false },
  ])("$value after a refusal: $lastRefused", ({ value, lastRefused, use, removeStale }) => {
    expect(decideLoaded(value, lastRefused)).toEqual({ use, removeStale });
  });
});

describe("the assistant's key when the keyring refuses it", () => {
  async function openTab() {
    await start();
    const settings = await import("../ai/aiSettings");
    settings.startAiSettings();
    settings.updateAiSettings({ enabled: true, provider: "openai" });
    const { AiTab } = await import("./AiTab");
    render(<AiTab />);
    return settings;
  }
  const keyField = () => screen.getByLabelText("Clé API", { selector: "input" }) as HTMLInputElement;

  test("the field says it is kept for this session only, with the host's reason; an older key never returns", async () => {
    keyring.entries.set("ai-api-key", "sk-ancienne");
    await openTab();
    await until(() => expect(keyField().value).toBe("sk-ancienne"));
    keyring.refusing = true;
    fireEvent.change(keyField(), { target: { value: "sk-nouvelle" } });
    const notice = await screen.findByRole("status");
    expect(notice.textContent).toContain("Clé gardée pour cette session seulement");
    expect(notice.textContent).toContain(refusal("ai-api-key", false));
    expect(keyField().value).toBe("sk-nouvelle");
    expect(localStorage.getItem("tolvar.ai")).not.toContain("sk-");

    // The next start finds the keyring working again, still holding the older key: it is not used.
    cleanup();
    keyring.refusing = false;
    const again = await openTab();
    const stale = await screen.findByRole("status");
    expect(stale.textContent).toContain("l'ancienne clé qu'il contenait n'est pas utilisée");
    expect(again.getAiSettings().apiKey).toBe("");
    expect(keyField().value).toBe("");
    expect(keyring.entries.has("ai-api-key")).toBe(false);

    // A key the keyring takes ends the notice, and comes back at the following start.
    fireEvent.change(keyField(), { target: { value: "sk-gardée" } });
    await until(() => expect(screen.queryByRole("status")).toBeNull());
    cleanup();
    const third = await openTab();
    await until(() => expect(third.getAiSettings().apiKey).toBe("sk-gardée"));
    expect(screen.queryByRole("status")).toBeNull();
  });

  test("a key that cannot be read at start says so beside the field", async () => {
    keyring.refusing = true;
    await openTab();
    const notice = await screen.findByRole("status");
    expect(notice.textContent).toContain("La clé enregistrée n'a pas pu être lue");
    expect(notice.textContent).toContain("Impossible de lire l'identifiant « ai-api-key »");
  });
});

describe("the sync password when the keyring refuses it", () => {
  async function load() {
    await start();
    const settings = await import("../sync/settings");
    await settings.loadSyncPassword();
    return settings;
  }

  test("Appliquer keeps it for this session only and says why; the next start does not use the older one", async () => {
    keyring.entries.set("sync-password", "ancien");
    const first = await load();
    expect(first.getSyncPassword()).toBe("ancien");
    keyring.refusing = true;
    await first.storeSyncSettings({ enabled: true, url: "wss://n.example", username: "cam", password: "nouveau" });
    expect(first.getSyncPassword()).toBe("nouveau");
    expect(first.syncPasswordNotice.get()).toEqual({ kind: "session", reason: refusal("sync-password", false) });

    keyring.refusing = false;
    const second = await load();
    expect(second.getSyncPassword()).toBe("");
    expect(second.syncPasswordNotice.get()).toEqual({ kind: "stale" });
    expect(keyring.entries.has("sync-password")).toBe(false);
  });

  test("the sync tab says so under the password field when Appliquer meets a refusing keyring", async () => {
    await start();
    const [store, sync] = await Promise.all([import("../store"), import("../sync")]);
    void sync.startSync(store.installWorkspace(store.createWorkspace()));
    const { SyncTab } = await import("./SyncTab");
    render(<SyncTab />);
    fireEvent.click(screen.getByLabelText("Activer la synchronisation"));
    fireEvent.change(screen.getByLabelText("Nom d'utilisateur"), { target: { value: "cam" } });
    fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: "nouveau" } });
    keyring.refusing = true;
    fireEvent.click(screen.getByRole("button", { name: "Appliquer" }));
    const notice = await screen.findByText(/Mot de passe gardé pour cette session seulement/);
    expect(notice.textContent).toBe(
      `Mot de passe gardé pour cette session seulement : le trousseau du système ne l'a pas enregistré. ${refusal("sync-password", false)}`,
    );
  });
});
