import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const mode = vi.hoisted(() => ({ desktop: false }));
vi.mock("../../ui/platform", () => ({
  get isDesktop() {
    return mode.desktop;
  },
  get isWeb() {
    return !mode.desktop;
  },
}));

import { fetchMe, logout } from "../../sync/auth";
import { setSyncSession } from "../../sync/session";
import { canUseOrvel, orvelApi, OrvelApiError, orvelRequest } from "./orvelApi";

type Call = { url: string; init: RequestInit };
let calls: Call[];

function answer(status: number, body: string) {
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    return new Response(body, { status });
  });
}

const headersOf = (c: Call) => c.init.headers as Record<string, string>;

beforeEach(() => {
  calls = [];
  mode.desktop = false;
  setSyncSession(null);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("where a request goes and what it carries", () => {
  test.each([
    {
      name: "browser, no body",
      desktop: false,
      call: () => orvelRequest("GET", "/status"),
      url: "/api/v1/orvel/status",
      credentials: "same-origin",
      redirect: undefined,
      headers: { "X-CSRF-Token": "csrf-1" },
      body: undefined,
    },
    {
      name: "browser, with a body",
      desktop: false,
      call: () => orvelRequest("POST", "/chat/conversations", { message: "état du NAS ?" }),
      url: "/api/v1/orvel/chat/conversations",
      credentials: "same-origin",
      redirect: undefined,
      headers: { "Content-Type": "application/json", "X-CSRF-Token": "csrf-1" },
      body: '{"message":"état du NAS ?"}',
    },
    {
      name: "desktop, no body",
      desktop: true,
      call: () => orvelRequest("GET", "/status"),
      url: "https://home.example:8443/base/api/v1/orvel/status",
      credentials: "omit",
      redirect: "error",
      headers: { Authorization: "Bearer tok-9" },
      body: undefined,
    },
    {
      name: "desktop, with a body",
      desktop: true,
      call: () => orvelRequest("POST", "/chat/conversations/c1/messages", { message: "et la VM ?" }),
      url: "https://home.example:8443/base/api/v1/orvel/chat/conversations/c1/messages",
      credentials: "omit",
      redirect: "error",
      headers: { Authorization: "Bearer tok-9", "Content-Type": "application/json" },
      body: '{"message":"et la VM ?"}',
    },
  ])("$name", async ({ desktop, call, url, credentials, redirect, headers, body }) => {
    // The browser's CSRF token comes from the session answer, as after a page load.
    vi.stubGlobal("fetch", async () => new Response('{"authenticated":true,"loginEnabled":true,"csrf":"csrf-1"}'));
    await fetchMe();
    mode.desktop = desktop;
    setSyncSession({ httpBase: "https://home.example:8443/base", token: "tok-9" });
    answer(200, '{"ok":1}');
    await expect(call()).resolves.toEqual({ ok: 1 });
    expect(calls).toHaveLength(1);
    expect(calls[0]!.url).toBe(url);
    expect(calls[0]!.init.credentials).toBe(credentials);
    expect(calls[0]!.init.redirect).toBe(redirect);
    expect(headersOf(calls[0]!)).toEqual(headers);
    expect(calls[0]!.init.body).toBe(body);
  });

  test("the browser stops sending the CSRF token once signed out", async () => {
    vi.stubGlobal("fetch", async () => new Response('{"authenticated":true,"csrf":"csrf-2"}'));
    await fetchMe();
    await logout();
    answer(200, "{}");
    await orvelRequest("GET", "/status");
    expect(headersOf(calls[0]!)).toEqual({});
  });

  test("ids are encoded in every path, so none can lead the credentials to another route", async () => {
    answer(200, "{}");
    const id = "../../admin?x=1#y";
    await orvelApi.get(id);
    await orvelApi.post(id, "q");
    await orvelApi.saveToNotes(id);
    const enc = encodeURIComponent(id);
    expect(calls.map((c) => `${c.init.method} ${c.url}`)).toEqual([
      `GET /api/v1/orvel/chat/conversations/${enc}`,
      `POST /api/v1/orvel/chat/conversations/${enc}/messages`,
      `POST /api/v1/orvel/chat/conversations/${enc}/save-to-notes`,
    ]);
    expect(new URL(calls[2]!.url, "http://host").pathname).toBe(`/api/v1/orvel/chat/conversations/${enc}/save-to-notes`);
  });
});

describe("failures", () => {
  test.each([
    { name: "error text", status: 403, body: '{"error":"Accès refusé","message":"autre"}', message: "Accès refusé" },
    { name: "message text", status: 500, body: '{"message":"Moteur indisponible"}', message: "Moteur indisponible" },
    { name: "a body that is not JSON", status: 502, body: "<html>Bad gateway</html>", message: "Erreur 502" },
    { name: "an empty body", status: 404, body: "", message: "Erreur 404" },
    { name: "a JSON body without a text", status: 429, body: '{"error":42}', message: "Erreur 429" },
  ])("a failing status with $name rejects with '$message'", async ({ status, body, message }) => {
    answer(status, body);
    const err = await orvelRequest("GET", "/status").catch((e: unknown) => e);
    expect(err).toBeInstanceOf(OrvelApiError);
    expect(err).toMatchObject({ message, status });
  });

  test("a success whose body is not JSON resolves to an empty object", async () => {
    answer(200, "not json");
    await expect(orvelRequest("GET", "/status")).resolves.toEqual({});
  });

  test("an unreachable server rejects with status 0", async () => {
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(orvelRequest("GET", "/status")).rejects.toMatchObject({ message: "Serveur Tolvar injoignable.", status: 0 });
  });

  test("on the desktop without a sync sign-in nothing is sent", async () => {
    mode.desktop = true;
    answer(200, "{}");
    expect(canUseOrvel()).toBe(false);
    await expect(orvelRequest("GET", "/status")).rejects.toMatchObject({
      message: "Connectez la synchronisation à votre serveur Tolvar pour parler à Orvel.",
      status: 0,
    });
    expect(calls).toEqual([]);
    setSyncSession({ httpBase: "https://h", token: "t" });
    expect(canUseOrvel()).toBe(true);
  });
});
