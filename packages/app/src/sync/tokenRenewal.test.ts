// A token the stand-in home server stops accepting: one new sign-in with the stored password, then
// either the replication resumes or it stops with the refusal's text.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { WebSocket } from "ws";
import { startHomeServer, type HomeServer, type LoginAnswer } from "../../e2e/support/homeServer";


const { connectSync, replicateWorkspace, setProviderOptions } = await import("./connection");
const { createWorkspace, MemoryStorage } = await import("../store/workspace");
const workspace = createWorkspace({ database: new MemoryStorage(Promise.resolve()) });
replicateWorkspace(workspace);
const { getSyncError, getSyncSession, getSyncStatus } = await import("./session");
const { getSyncProvider } = await import("./provider");
const { afterFailedAttempt, socketRefusedError } = await import("./tokenRenewal");
const { forgetSignIns } = await import("./signInPacing");

setProviderOptions({ WebSocketPolyfill: WebSocket as unknown as typeof globalThis.WebSocket, disableBc: true });

const until = (check: () => void) => vi.waitFor(check, { interval: 20 });
const account = (url: string, password: string) => ({ enabled: true, url, username: "camille", password });
const off = () => connectSync({ enabled: false, url: "", username: "", password: "" });

/** Signs in, waits for the socket, then makes the server forget every token it gave and drop the sockets. */
async function connectedThenRevoked(home: HomeServer, password: string): Promise<string> {
  connectSync(account(home.url, password));
  await until(() => expect(getSyncStatus()).toBe("connected"));
  const first = getSyncSession()!.token;
  home.tokens.clear();
  home.dropSockets();
  return first;
}

afterEach(() => {
  off();
  // Each case starts with no sign-in behind it; the pacing has tests of its own.
  forgetSignIns();
});

describe("a token the server no longer accepts", () => {
  const users: Record<string, string> = {};
  let home: HomeServer;
  beforeAll(async () => {
    home = await startHomeServer({ users });
  });
  afterAll(async () => home?.close());
  afterEach(() => {
    users.camille = "bon";
    home.logins.length = 0;
    home.sockets.length = 0;
  });

  test("signs in once more with the stored password and replicates again with the new token", async () => {
    users.camille = "bon";
    const first = await connectedThenRevoked(home, "bon");
    await until(() => expect([getSyncStatus(), home.logins.length]).toEqual(["connected", 2]));
    const renewed = getSyncSession()!.token;
    expect(renewed).not.toBe(first);
    expect(home.tokens.has(renewed)).toBe(true);
    expect(home.logins.at(-1)).toEqual({ username: "camille", password: "bon", client: "desktop" });
    expect(home.sockets.at(-1)).toBe(`/tolvar?token=${encodeURIComponent(renewed)}`);
    expect(getSyncError()).toBeNull();
  });

  test("a refused new sign-in stops the replication and shows « Identifiants incorrects. »; Appliquer with the right password recovers", async () => {
    users.camille = "bon";
    await connectedThenRevoked(home, "bon");
    users.camille = "changé ailleurs";
    await until(() => expect(getSyncError()).toBe("Identifiants incorrects."));
    expect(getSyncStatus()).toBe("disconnected");
    expect([getSyncProvider(), getSyncSession()]).toEqual([null, null]);
    expect(home.logins).toHaveLength(2);

    connectSync(account(home.url, "changé ailleurs"));
    await until(() => expect(getSyncStatus()).toBe("connected"));
    expect(getSyncError()).toBeNull();
  });
});

describe("refusals the server words itself", () => {
  let answer: () => LoginAnswer;
  let home: HomeServer;
  /** A sign-in that hands out a token the socket accepts. */
  const valid = (): LoginAnswer => {
    const token = `jeton-${home.logins.length}`;
    home.tokens.add(token);
    return { status: 200, body: { token } };
  };
  beforeAll(async () => {
    home = await startHomeServer({ loginAnswer: () => answer() });
  });
  afterAll(async () => home?.close());

  test("a 403 with a text shows that text", async () => {
    answer = valid;
    await connectedThenRevoked(home, "bon");
    answer = () => ({ status: 403, body: { error: "Compte suspendu par l'administrateur." } });
    await until(() => expect(getSyncError()).toBe("Compte suspendu par l'administrateur."));
    expect([getSyncStatus(), getSyncProvider()]).toEqual(["disconnected", null]);
  });

  test("a new token the socket refuses as well stops instead of signing in again and again", async () => {
    answer = valid;
    home.logins.length = 0;
    await connectedThenRevoked(home, "bon");
    // Tokens that the socket never accepts.
    answer = () => ({ status: 200, body: { token: `mort-${home.logins.length}` } });
    await until(() => expect(getSyncError()).toBe(socketRefusedError));
    expect([getSyncStatus(), getSyncProvider(), getSyncSession()]).toEqual(["disconnected", null, null]);
    expect(home.logins).toHaveLength(2);
  });
});

test.each([
  ["first failure", { renewing: false, renewable: true, renewedToken: null }, "t1", "renew"],
  ["while a renewal runs", { renewing: true, renewable: false, renewedToken: null }, "t1", "wait"],
  ["the old token's attempt after a renewal", { renewing: false, renewable: false, renewedToken: "t2" }, "t1", "wait"],
  ["the renewed token refused too", { renewing: false, renewable: false, renewedToken: "t2" }, "t2", "stop"],
] as const)("after a failed attempt, %s: %s", (_name, state, token, step) => {
  expect(afterFailedAttempt({ ...state }, token)).toBe(step);
});
