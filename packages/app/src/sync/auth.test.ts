import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

type Auth = typeof import("./auth");
type Reply = { status: number; body: string } | "down";

let calls: { url: string; init?: RequestInit }[];
function serve(replies: Record<string, Reply>) {
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    const reply = replies[url];
    if (!reply || reply === "down") throw new TypeError("Failed to fetch");
    return new Response(reply.body, { status: reply.status });
  });
}

/** A fresh page: the CSRF token lives in the module, null at load. */
async function load(): Promise<Auth> {
  vi.resetModules();
  return import("./auth");
}

beforeEach(() => {
  calls = [];
});
afterEach(() => vi.unstubAllGlobals());

describe("sign-in", () => {
  test.each([
    { name: "success", reply: { status: 200, body: '{"user":{"name":"ada"},"csrf":"t1"}' }, answer: { ok: true, user: { name: "ada" } }, csrf: "t1" },
    { name: "success without JSON", reply: { status: 200, body: "OK" }, answer: { ok: true, user: undefined }, csrf: undefined },
    { name: "refusal with a text", reply: { status: 401, body: '{"error":"Mot de passe incorrect","csrf":"no"}' }, answer: { ok: false, error: "Mot de passe incorrect" }, csrf: undefined },
    { name: "refusal without a body", reply: { status: 500, body: "" }, answer: { ok: false, error: "Échec (500)" }, csrf: undefined },
    { name: "refusal with HTML", reply: { status: 429, body: "<h1>Too many</h1>" }, answer: { ok: false, error: "Échec (429)" }, csrf: undefined },
  ])("$name", async ({ reply, answer, csrf }) => {
    const auth = await load();
    serve({ "/auth/login": reply });
    expect(await auth.login("ada", " pw ")).toEqual(answer);
    expect(auth.authHeaders(false)["X-CSRF-Token"]).toBe(csrf);
    const init = calls[0]!.init!;
    expect(init).toMatchObject({ method: "POST", credentials: "same-origin", headers: { "Content-Type": "application/json" } });
    // The password goes as typed and only in the request body; no client field in the browser.
    expect(JSON.parse(String(init.body))).toEqual({ username: "ada", password: " pw " });
  });

  test("a request that gets no answer rejects", async () => {
    const auth = await load();
    serve({ "/auth/login": "down" });
    await expect(auth.login("ada", "pw")).rejects.toThrow();
  });
});

describe("the session's CSRF token", () => {
  test("is sent after sign-in by every caller of authHeaders and no longer after sign-out", async () => {
    const auth = await load();
    expect(auth.authHeaders()).toEqual({ "Content-Type": "application/json" });
    serve({ "/auth/login": { status: 200, body: '{"user":"ada","csrf":"t2"}' }, "/auth/logout": { status: 200, body: "{}" } });
    await auth.login("ada", "pw");
    expect(auth.authHeaders()).toEqual({ "Content-Type": "application/json", "X-CSRF-Token": "t2" });
    expect(auth.authModule.authHeaders(false)).toEqual({ "X-CSRF-Token": "t2" });
    await auth.logout();
    expect(calls[1]!.init).toMatchObject({ method: "POST", credentials: "same-origin", headers: { "X-CSRF-Token": "t2" } });
    expect(auth.authHeaders()).toEqual({ "Content-Type": "application/json" });
  });

  test("a sign-out that gets no answer rejects and forgets the token all the same", async () => {
    const auth = await load();
    serve({ "/auth/me": { status: 200, body: '{"authenticated":true,"csrf":"t3"}' }, "/auth/logout": "down" });
    await auth.fetchMe();
    expect(auth.authHeaders(false)).toEqual({ "X-CSRF-Token": "t3" });
    await expect(auth.logout()).rejects.toThrow();
    expect(auth.authHeaders(false)).toEqual({});
  });

  test.each([
    { name: "401 with JSON", reply: { status: 401, body: '{"authenticated":false,"loginEnabled":true}' }, me: { authenticated: false, loginEnabled: true } },
    { name: "HTML", reply: { status: 200, body: "<html>" }, me: "rejects" },
    { name: "no answer", reply: "down" as Reply, me: "rejects" },
  ])("fetchMe with $name", async ({ reply, me }) => {
    const auth = await load();
    serve({ "/auth/me": reply });
    if (me === "rejects") await expect(auth.fetchMe()).rejects.toThrow();
    else await expect(auth.fetchMe()).resolves.toEqual(me);
    if (calls.length) expect(calls[0]!.init).toMatchObject({ credentials: "same-origin" });
  });
});
