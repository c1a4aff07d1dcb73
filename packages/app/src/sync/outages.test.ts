// The stand-in home server behind a proxy that is down, refuses the socket with a code, or holds the
// connections without answering: the page must neither give up on a server that comes back nor sign
// in again and again at one that keeps refusing, and must say which of the two it is doing.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { WebSocket } from "ws";
import { startHomeServer, type HomeServer } from "../../e2e/support/homeServer";
import { startFaultyProxy, type FaultyProxy } from "../../e2e/support/faultyProxy";

const loaded = (() => {
  let settle!: () => void;
  const whenSynced = new Promise<void>((resolve) => (settle = resolve));
  return { whenSynced, settle };
})();

const { connectSync, replicateWorkspace, setProviderOptions } = await import("./connection");
const { createWorkspace, MemoryStorage } = await import("../store/workspace");
const workspace = createWorkspace({ database: new MemoryStorage(loaded.whenSynced) });
replicateWorkspace(workspace);
const { getSyncError, getSyncSession, getSyncStatus, isSyncHalted, subscribeSyncStatus } = await import("./session");
const { getSyncProvider } = await import("./provider");
const { noAnswerError, unreachableError } = await import("./signIn");
const { socketRefusedError } = await import("./tokenRenewal");
const { setSyncTiming } = await import("./timing");
const { forgetSignIns } = await import("./signInPacing");
const { syncLabel } = await import("../shell/sidebar/syncLabel");

setProviderOptions({ WebSocketPolyfill: WebSocket as unknown as typeof globalThis.WebSocket, disableBc: true });

const until = (check: () => void) => vi.waitFor(check, { timeout: 60_000, interval: 20 });
const sidebarWords = () => syncLabel(getSyncStatus(), isSyncHalted());
const offlinePromise = "Hors ligne (les modifications seront synchronisées)";

let home: HomeServer;
let proxy: FaultyProxy;
const account = () => ({ enabled: true, url: proxy.url, username: "camille", password: "bon" });

beforeAll(async () => {
  home = await startHomeServer({ users: { camille: "bon" } });
});
afterAll(async () => {
  connectSync({ enabled: false, url: "", username: "", password: "" });
  await home?.close();
});
afterEach(async () => {
  connectSync({ enabled: false, url: "", username: "", password: "" });
  setSyncTiming({});
  await proxy?.close();
  home.logins.length = 0;
  forgetSignIns();
});

describe("a server away at start", () => {
  test("is tried again until it answers, and a note typed meanwhile reaches it", async () => {
    loaded.settle();
    proxy = await startFaultyProxy(home.url, "down");
    connectSync(account());
    await until(() => expect(getSyncError()).toBe(unreachableError));
    expect([getSyncStatus(), isSyncHalted(), sidebarWords()]).toEqual(["disconnected", false, offlinePromise]);

    workspace.doc.getText("hors-ligne").insert(0, "écrit sans serveur");
    // It stays away for a few attempts; each failed one is followed by a new one.
    await until(() => expect(proxy.refused).toBeGreaterThanOrEqual(3));
    expect(getSyncError()).toBe(unreachableError);
    proxy.setMode("pass");
    await until(() => expect(home.doc("tolvar").getText("hors-ligne").toString()).toBe("écrit sans serveur"));
    expect([getSyncStatus(), getSyncError()]).toEqual(["connected", null]);
  });
});

describe("a server that accepts the socket and closes it with 4403", () => {
  test("signs in once more, then stops and says why; nothing tries again", async () => {
    loaded.settle();
    proxy = await startFaultyProxy(home.url, "refuse");
    connectSync(account());
    await until(() => expect(getSyncError()).toBe(socketRefusedError));
    expect([getSyncStatus(), getSyncProvider(), getSyncSession()]).toEqual(["disconnected", null, null]);
    expect(home.logins).toHaveLength(2);
    expect(proxy.upgrades).toBe(2);
    // Local changes no longer leave the device: the sidebar must not promise they will.
    expect(isSyncHalted()).toBe(true);
    expect(sidebarWords()).not.toBe(offlinePromise);
  });
});

describe("a server that lets the socket open and sync, then closes it with 4403", () => {
  test.each([
    [0, false],
    [50, false],
    [300, true],
    [3000, true],
  ])("%i ms after the opening: at most two sign-ins, then the refusal", async (cutAfterMs, surelySynced) => {
    loaded.settle();
    const mark = `avant la coupure ${cutAfterMs}`;
    workspace.doc.getMap("marques").set(mark, true);
    proxy = await startFaultyProxy(home.url, "pass");
    proxy.setMode("cut", 4403, cutAfterMs);
    connectSync(account());
    await until(() => expect(getSyncError()).toBe(socketRefusedError));
    // Stopped for good: no provider left to reconnect, and the sidebar no longer promises a sync.
    expect([getSyncStatus(), getSyncProvider(), getSyncSession(), isSyncHalted()]).toEqual(["disconnected", null, null, true]);
    expect(sidebarWords()).not.toBe(offlinePromise);
    expect(home.logins.length).toBeLessThanOrEqual(2);
    expect(proxy.upgrades).toBeLessThanOrEqual(2);
    // The socket really carried the replication before it was cut.
    if (surelySynced) expect(home.doc("tolvar").getMap("marques").get(mark)).toBe(true);
  });
});

describe("a token that stayed open a while before the server refused it", () => {
  test("is renewed again, each sign-in waiting longer for its turn, and the wait is shown", async () => {
    loaded.settle();
    setSyncTiming({ tokenProvenMs: 200 });
    proxy = await startFaultyProxy(home.url, "pass");
    proxy.setMode("cut", 4403, 1500);
    const notices: string[] = [];
    const stop = subscribeSyncStatus(() => {
      const error = getSyncError();
      if (error?.startsWith("Trop de connexions récentes")) notices.push(error);
    });
    connectSync(account());
    await until(() => expect(home.logins.length).toBeGreaterThanOrEqual(3));
    stop();
    // Each token held the socket long enough to count as taken: a later refusal is a new episode.
    expect(getSyncError()).not.toBe(socketRefusedError);
    // The third sign-in waited for its turn and said so.
    expect(notices[0]).toMatch(/^Trop de connexions récentes au serveur — nouvel essai dans \d+ s, pour ne pas bloquer votre compte\.$/);
  });
});

describe("a server that holds the connection without answering", () => {
  test.each([
    ["the sign-in", "before"],
    ["the socket's opening", "after sign-in"],
  ] as const)("%s gives up after its time limit, shows the offline state, and recovers by itself", async (_what, when) => {
    setSyncTiming({ signInLimitMs: 3000, openingLimitMs: 3000 });
    proxy = await startFaultyProxy(home.url, when === "before" ? "hold" : "pass");
    if (when === "after sign-in") {
      proxy.setMode("pass");
      connectSync(account());
      await until(() => expect(getSyncStatus()).toBe("connected"));
      proxy.setMode("hold");
      home.dropSockets();
    } else {
      connectSync(account());
    }
    await until(() => expect(getSyncError()).toBe(noAnswerError));
    expect([getSyncStatus(), isSyncHalted(), sidebarWords()]).toEqual(["disconnected", false, offlinePromise]);
    proxy.setMode("pass");
    await until(() => expect([getSyncStatus(), getSyncError()]).toEqual(["connected", null]));
  });
});
