import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { WebSocket } from "ws";
import { startHomeServer, type HomeServer, type LoginAnswer } from "../../e2e/support/homeServer";

// The workspace document with a local load the test settles itself.
const loaded = (() => {
  let settle!: () => void;
  const whenSynced = new Promise<void>((resolve) => (settle = resolve));
  return { whenSynced, settle };
})();

const { connectSync, replicateWorkspace, setProviderOptions } = await import("./connection");
const { createWorkspace, MemoryStorage } = await import("../store/workspace");
const workspace = createWorkspace({ database: new MemoryStorage(loaded.whenSynced) });
replicateWorkspace(workspace);
const { getSyncError, getSyncSession, getSyncStatus, subscribeSyncStatus } = await import("./session");
const { getSyncProvider } = await import("./provider");
const { unreachableError } = await import("./signIn");
const { forgetSignIns } = await import("./signInPacing");

setProviderOptions({ WebSocketPolyfill: WebSocket as unknown as typeof globalThis.WebSocket, disableBc: true });

const users = { camille: "mot de passe" };
let home: HomeServer;
beforeAll(async () => {
  home = await startHomeServer({ users });
});
afterAll(async () => {
  connectSync({ enabled: false, url: "", username: "", password: "" });
  await home?.close();
});
afterEach(() => {
  // Each case starts with no sign-in behind it; the pacing has tests of its own.
  forgetSignIns();
  connectSync({ enabled: false, url: "", username: "", password: "" });
  home.logins.length = 0;
  home.sockets.length = 0;
});

function untilStatus(wanted: string, timeoutMs = 60_000): Promise<void> {
  return new Promise((resolve, reject) => {
    if (getSyncStatus() === wanted) return resolve();
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`status ${getSyncStatus()}, waited for ${wanted}`));
    }, timeoutMs);
    const stop = subscribeSyncStatus((s) => {
      if (s !== wanted) return;
      clearTimeout(timer);
      stop();
      resolve();
    });
  });
}
const settle = () => new Promise((r) => setTimeout(r, 150));
const account = (url: string, password = users.camille) => ({ enabled: true, url, username: "camille", password });

describe("before any request", () => {
  const fill = " : renseignez-le dans Réglages → Synchronisation puis cliquez sur « Appliquer ».";
  test.each([
    { enabled: false, url: "https://maison.example", username: "camille", password: "x", status: "off", error: null },
    { enabled: true, url: "https://maison.example", username: "camille", password: "", status: "disconnected", error: `Mot de passe manquant${fill}` },
    { enabled: true, url: "https://maison.example", username: "", password: "x", status: "disconnected", error: `Nom d'utilisateur manquant${fill}` },
    {
      enabled: true,
      url: "https://maison.example",
      username: "",
      password: "",
      status: "disconnected",
      error: "Nom d'utilisateur et mot de passe manquants : renseignez-les dans Réglages → Synchronisation puis cliquez sur « Appliquer ».",
    },
    { enabled: true, url: "   ", username: "camille", password: "x", status: "off", error: null },
    { enabled: false, url: "", username: "", password: "", status: "off", error: null },
  ])("enabled $enabled, url $url, user $username, password $password: $status", async (settings) => {
    const { status, error, ...rest } = settings;
    connectSync(rest);
    expect(getSyncStatus()).toBe(status);
    expect(getSyncError()).toBe(error);
    await settle();
    expect(home.logins).toEqual([]);
    expect(getSyncSession()).toBeNull();
  });
});

describe("a refused sign-in", () => {
  let refusing: HomeServer;
  let elsewhere: HomeServer;
  let answer: LoginAnswer = { status: 500 };
  beforeAll(async () => {
    elsewhere = await startHomeServer({ users });
    refusing = await startHomeServer({ loginAnswer: () => answer });
  });
  afterAll(async () => {
    await refusing?.close();
    await elsewhere?.close();
  });

  test.each<[string, () => LoginAnswer, string]>([
    ["401", () => ({ status: 401, body: { error: "ignoré" } }), "Identifiants incorrects."],
    ["403 with a text", () => ({ status: 403, body: { error: "Compte suspendu." } }), "Compte suspendu."],
    ["403 without", () => ({ status: 403, body: {} }), "Connexions désactivées sur le serveur."],
    ["429", () => ({ status: 429 }), "Trop de tentatives, réessayez dans quelques minutes."],
    ["500 not JSON", () => ({ status: 500, raw: "<html>oups</html>" }), "Échec de connexion (500)."],
    ["502 with a text", () => ({ status: 502, body: { error: "Passerelle en panne" } }), "Passerelle en panne"],
    ["200 without a token", () => ({ status: 200, body: { user: "camille" } }), "Échec de connexion (200)."],
    ["200 with an empty token", () => ({ status: 200, body: { token: "" } }), "Échec de connexion (200)."],
  ])("%s shows %j", async (_label, make, error) => {
    answer = make();
    connectSync(account(refusing.url));
    expect(getSyncStatus()).toBe("connecting");
    await untilStatus("disconnected");
    expect(getSyncError()).toBe(error);
    expect(getSyncSession()).toBeNull();
    expect(refusing.sockets).toEqual([]);
    expect(elsewhere.logins).toEqual([]);
    // Not retried by itself.
    await settle();
    expect(refusing.logins).toHaveLength(1);
    refusing.logins.length = 0;
  });

  test("a redirect is never followed with the password, however often the sign-in is tried again", async () => {
    answer = { status: 307, headers: { location: `${elsewhere.url}/auth/login` } };
    connectSync(account(refusing.url));
    await vi.waitFor(() => expect(refusing.logins.length).toBeGreaterThanOrEqual(2), { timeout: 60_000 });
    expect(getSyncError()).toBe(unreachableError);
    expect([getSyncStatus(), elsewhere.logins, refusing.sockets]).toEqual(["disconnected", [], []]);
    refusing.logins.length = 0;
  });

  test("sign-ins asked for again and again wait their turn, longer each time, and say so", async () => {
    answer = { status: 401 };
    const pauses: number[] = [];
    for (let i = 1; i <= 4; i++) {
      connectSync(account(refusing.url));
      const asked = Date.now();
      if (i > 2) {
        // The settings applied once more still do not send the password at once.
        await vi.waitFor(() => expect(getSyncError()).toMatch(/^Trop de connexions récentes au serveur — nouvel essai dans \d+ s/));
        expect([getSyncStatus(), refusing.logins.length]).toEqual(["disconnected", i - 1]);
      }
      await vi.waitFor(() => expect(refusing.logins).toHaveLength(i), { timeout: 60_000, interval: 20 });
      pauses.push(Date.now() - asked);
      await vi.waitFor(() => expect(getSyncError()).toBe("Identifiants incorrects."), { timeout: 60_000 });
    }
    expect(pauses[2]).toBeGreaterThanOrEqual(1900);
    expect(pauses[3]).toBeGreaterThanOrEqual(3900);
    refusing.logins.length = 0;
  });

  test("a server that does not answer at all", async () => {
    const gone = await startHomeServer();
    const url = gone.url;
    await gone.close();
    connectSync(account(url));
    await untilStatus("disconnected");
    expect(getSyncError()).toBe(unreachableError);
  });
});

describe("signing in and replicating", () => {
  test("signs in under the address's path, waits for the local load, then opens the socket with the token", async () => {
    const under = await startHomeServer({ users, basePath: "/maison/notes" });
    try {
      const heard: string[] = [];
      const stop = subscribeSyncStatus((s) => heard.push(s));
      // Typed with a capital scheme and a trailing slash.
      connectSync(account(`HTTP://127.0.0.1:${under.port}/maison/notes/`));
      await vi.waitFor(() => expect(getSyncSession()).not.toBeNull(), { timeout: 60_000 });
      expect(JSON.stringify(under.logins)).toBe('[{"username":"camille","password":"mot de passe","client":"desktop"}]');
      const { httpBase, token } = getSyncSession()!;
      expect(httpBase).toBe(`http://127.0.0.1:${under.port}/maison/notes`);
      expect(under.tokens.has(token)).toBe(true);

      // The stored workspace has not loaded yet: no provider, no socket.
      await settle();
      expect([getSyncProvider(), under.sockets, getSyncStatus()]).toEqual([null, [], "connecting"]);
      loaded.settle();
      await untilStatus("connected");
      expect(under.sockets).toEqual([`/maison/notes/tolvar?token=${encodeURIComponent(token)}`]);
      stop();
      expect(heard).toEqual(["connecting", "connected"]);
    } finally {
      connectSync({ enabled: false, url: "", username: "", password: "" });
      await under.close();
    }
  });

  test("a lost socket shows as disconnected and reconnects by itself with the same token", async () => {
    loaded.settle();
    connectSync(account(home.url));
    await untilStatus("connected");
    home.dropSockets();
    await untilStatus("disconnected");
    await untilStatus("connected");
    expect(getSyncError()).toBeNull();
    expect(new Set(home.sockets).size).toBe(1);
    expect(home.logins).toHaveLength(1);
  });

  test("a newer connect wins over a sign-in still under way", async () => {
    loaded.settle();
    connectSync(account(home.url));
    connectSync({ enabled: true, url: home.url, username: "camille", password: "" });
    await settle();
    expect(getSyncStatus()).toBe("disconnected");
    expect([getSyncSession(), getSyncProvider(), home.sockets]).toEqual([null, null, []]);
  });
});
