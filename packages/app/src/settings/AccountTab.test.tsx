// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";

const mode = vi.hoisted(() => ({ desktop: false }));
vi.mock("../ui/platform", () => ({
  get isDesktop() {
    return mode.desktop;
  },
  get isWeb() {
    return !mode.desktop;
  },
}));

type Modules = {
  dialog: typeof import("./SettingsDialog");
  session: typeof import("../sync/session");
  auth: typeof import("../sync/auth");
  signOut: typeof import("../sync/signOut");
  dialogs: typeof import("../ui/dialogs");
};

/** A fresh page start: the dialog's tab list and the session state are read when their modules load. */
async function mount(initialTab = "sync") {
  vi.resetModules();
  const m: Modules = {
    dialog: await import("./SettingsDialog"),
    session: await import("../sync/session"),
    auth: await import("../sync/auth"),
    signOut: await import("../sync/signOut"),
    dialogs: await import("../ui/dialogs"),
  };
  const reload = vi.fn();
  m.signOut.pageReload.run = reload;
  render(
    <>
      <m.dialog.SettingsDialog initialTab={initialTab} onClose={() => {}} />
      <m.dialogs.DialogHost />
    </>,
  );
  return { ...m, reload };
}

const statusRow = () => document.querySelector(".sync-status-row")!;

let calls: { url: string; init?: RequestInit }[];
function serve(logout: "ok" | "down") {
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    if (url === "/auth/me") return new Response('{"authenticated":true,"loginEnabled":true,"csrf":"c-77"}');
    if (logout === "down") throw new TypeError("Failed to fetch");
    return new Response("{}");
  });
}

beforeEach(() => {
  mode.desktop = false;
  calls = [];
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the sync tab's label and body follow the mode", () => {
  test.each([
    { desktop: false, label: "Compte", signOut: true },
    { desktop: true, label: "Synchronisation", signOut: false },
  ])("desktop $desktop: $label", async ({ desktop, label, signOut }) => {
    mode.desktop = desktop;
    await mount();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toContain(label);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe(label);
    expect(screen.queryByRole("button", { name: "Se déconnecter" }) !== null).toBe(signOut);
  });
});

describe("the account tab", () => {
  test("the status row follows the live status and names the last sign-in error", async () => {
    const { session } = await mount();
    expect(screen.getByText(/Vous êtes connecté à votre/).textContent).toBe(
      "Vous êtes connecté à votre compte. Vos notes se synchronisent automatiquement avec le serveur (temps réel, fusion CRDT sans conflit). Rien à configurer ici.",
    );
    const steps: [Parameters<typeof session.setSyncStatus>[0], string | null, string][] = [
      ["off", null, "Désactivée"],
      ["connecting", null, "Connexion en cours…"],
      ["connected", null, "Connectée — synchronisation en temps réel"],
      ["disconnected", null, "Serveur injoignable — mode hors ligne, reprise automatique"],
      ["disconnected", "Identifiants incorrects.", "Identifiants incorrects."],
    ];
    for (const [status, error, text] of steps) {
      act(() => {
        session.setSyncError(error);
        session.setSyncStatus(status);
      });
      expect(statusRow().textContent).toBe(` ${text}`);
      expect(statusRow().querySelector(".sync-dot")!.className).toBe(`sync-dot ${status}`);
    }
  });

  test("signing out posts with the session's CSRF token only, then reloads", async () => {
    serve("ok");
    const { auth, reload } = await mount();
    await auth.fetchMe();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Se déconnecter" }));
    });
    const post = calls.find((c) => c.url === "/auth/logout")!;
    expect(post.init).toMatchObject({ method: "POST", credentials: "same-origin", headers: { "X-CSRF-Token": "c-77" } });
    expect(Object.keys(post.init!.headers as object)).toEqual(["X-CSRF-Token"]);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(auth.authHeaders()).toEqual({ "Content-Type": "application/json" });
  });

  test("a sign-out that never reaches the server does not reload, says so and forgets the token", async () => {
    serve("down");
    const { auth, reload } = await mount();
    await auth.fetchMe();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Se déconnecter" }));
    });
    expect(reload).not.toHaveBeenCalled();
    expect(await screen.findByText("Le serveur ne répond pas. Réessayez plus tard.")).toBeTruthy();
    expect(auth.authHeaders(false)).toEqual({});
    expect((screen.getByRole("button", { name: "Se déconnecter" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
