// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import "../editor/testSupport"; // lets the welcome note's editor measure under jsdom
import { AuthGate } from "./AuthGate";
import { reportSessionLost } from "../sync/sessionLost";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

type Answer = { status: number; body: string } | "network";

function stubServer(answers: Record<string, Answer[]>) {
  const calls: { url: string; init?: RequestInit }[] = [];
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    const a = answers[url]?.shift();
    if (!a || a === "network") throw new TypeError("Failed to fetch");
    return new Response(a.body, { status: a.status });
  });
  return calls;
}

// Generous limit: the last case mounts the whole app (store, editor) under a parallel suite.
describe("sign-in gate", () => {
  test.each([
    { name: "an unreachable server", me: "network" as Answer, shows: "Accès verrouillé" },
    { name: "an answer that is not JSON", me: { status: 200, body: "<html>" }, shows: "Accès verrouillé" },
    { name: "sign-ins disabled", me: { status: 401, body: '{"authenticated":false}' }, shows: "Accès verrouillé" },
    { name: "sign-ins enabled", me: { status: 401, body: '{"authenticated":false,"loginEnabled":true}' }, shows: "Se connecter" },
  ])("$name shows $shows", async ({ me, shows }) => {
    stubServer({ "/auth/me": [me] });
    const onSignedIn = vi.fn();
    render(<AuthGate onSignedIn={onSignedIn} />);
    expect(screen.getByLabelText("Chargement")).toBeTruthy();
    expect(await screen.findByText(shows)).toBeTruthy();
    expect(document.querySelector(".app")).toBeNull();
    expect(onSignedIn).not.toHaveBeenCalled();
  });

  test.each([
    { name: "refused with a text", login: { status: 401, body: '{"error":"Identifiants invalides"}' }, error: "Identifiants invalides" },
    { name: "refused without a body", login: { status: 500, body: "" }, error: "Échec (500)" },
    { name: "no answer", login: "network" as Answer, error: "Échec de connexion" },
  ])("sign-in $name shows '$error' and keeps the fields", async ({ login, error }) => {
    stubServer({ "/auth/me": [{ status: 200, body: '{"authenticated":false,"loginEnabled":true}' }], "/auth/login": [login] });
    render(<AuthGate />);
    const user = (await screen.findByLabelText("Nom d'utilisateur")) as HTMLInputElement;
    fireEvent.change(user, { target: { value: "ada" } });
    fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: "s3cret " } });
    await act(async () => {
      fireEvent.submit(user.form!);
    });
    expect((await screen.findByRole("alert")).textContent).toBe(error);
    expect(user.value).toBe("ada");
  });

  test("an empty password submits nothing; a successful sign-in asks again and shows the app", async () => {
    const calls = stubServer({
      "/auth/me": [
        { status: 200, body: '{"authenticated":false,"loginEnabled":true}' },
        { status: 200, body: '{"authenticated":true,"loginEnabled":true}' },
      ],
      "/auth/login": [{ status: 200, body: '{"user":"ada","csrf":"tok"}' }],
    });
    const onSignedIn = vi.fn();
    render(<AuthGate onSignedIn={onSignedIn} />);
    const user = (await screen.findByLabelText("Nom d'utilisateur")) as HTMLInputElement;
    fireEvent.change(user, { target: { value: "ada" } });
    fireEvent.submit(user.form!);
    expect(calls.map((c) => c.url)).toEqual(["/auth/me"]);
    fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: "pw" } });
    await act(async () => {
      fireEvent.submit(user.form!);
    });
    await screen.findByRole("navigation", { name: "Navigation principale" });
    expect(calls.map((c) => c.url)).toEqual(["/auth/me", "/auth/login", "/auth/me"]);
    // The replication with the serving host opens once, when the server reports the session.
    expect(onSignedIn).toHaveBeenCalledTimes(1);
    expect(JSON.parse(String(calls[1].init!.body))).toEqual({ username: "ada", password: "pw" });
  });

  test("a session the server lost brings the sign-in page back in front of the app, which stays as it was", async () => {
    stubServer({
      "/auth/me": [
        { status: 200, body: '{"authenticated":true,"loginEnabled":true}' },
        { status: 200, body: '{"authenticated":true,"loginEnabled":true}' },
      ],
      "/auth/login": [{ status: 200, body: '{"user":"ada","csrf":"tok"}' }],
    });
    const onSignedIn = vi.fn();
    render(<AuthGate onSignedIn={onSignedIn} />);
    const nav = await screen.findByRole("navigation", { name: "Navigation principale" });
    const frame = document.querySelector(".app")!;

    act(() => reportSessionLost({ authenticated: false, loginEnabled: true }));
    const user = (await screen.findByLabelText("Nom d'utilisateur")) as HTMLInputElement;
    // Still mounted underneath, out of sight: nothing of it is lost.
    expect(document.querySelector(".app")).toBe(frame);
    expect(screen.queryByRole("navigation", { name: "Navigation principale" })).toBeNull();

    fireEvent.change(user, { target: { value: "ada" } });
    fireEvent.change(screen.getByLabelText("Mot de passe"), { target: { value: "pw" } });
    await act(async () => {
      fireEvent.submit(user.form!);
    });
    expect(await screen.findByRole("navigation", { name: "Navigation principale" })).toBe(nav);
    expect(document.querySelector(".app")).toBe(frame);
    expect(screen.queryByLabelText("Nom d'utilisateur")).toBeNull();
    // The replication opens again with the new session.
    expect(onSignedIn).toHaveBeenCalledTimes(2);
  });
});
