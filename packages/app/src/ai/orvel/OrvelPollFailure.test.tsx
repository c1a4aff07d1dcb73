// @vitest-environment jsdom
// The panel against the stand-in home server, signed in as the desktop is: a poll that fails while an
// answer is in progress ends the wait and gives the field back.
import { afterAll, afterEach, beforeAll, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { startHomeServer, type HomeServer } from "../../../e2e/support/homeServer";

vi.mock("../../ui/platform", () => ({ isDesktop: true, isWeb: false }));

import { setSyncSession } from "../../sync/session";
import { OrvelPanel } from "./OrvelPanel";

let home: HomeServer;
beforeAll(async () => {
  home = await startHomeServer({ users: { camille: "jardin" }, orvel: true });
  const answer = await fetch(`${home.url}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username: "camille", password: "jardin", client: "desktop" }),
  });
  const { token } = (await answer.json()) as { token: string };
  setSyncSession({ httpBase: home.url, token });
});
afterAll(async () => {
  setSyncSession(null);
  await home?.close();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

const field = () => screen.getByRole("textbox", { name: "Question à Orvel" }) as HTMLInputElement;
const sendButton = () => screen.getByRole("button", { name: "Envoyer" }) as HTMLButtonElement;
const progressLine = () => document.querySelector(".orvel-progress");
const until = (check: () => void) => vi.waitFor(check, { interval: 50 });

async function ask(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {
    fireEvent.submit(field().form!);
  });
}

test("a poll answered 502 mid-answer shows « Erreur 502 », drops the progress line and lets the next question through", async () => {
  render(<OrvelPanel getView={() => null} onClose={() => {}} />);
  await ask("Le NAS est-il plein ?");
  await until(() => expect(progressLine()).not.toBeNull());
  expect(field().disabled).toBe(true);

  home.failOrvelPolls(502);
  await until(() => expect(screen.getByRole("alert").textContent).toBe("Erreur 502"));
  expect(progressLine()).toBeNull();
  expect(field().disabled).toBe(false);
  expect(field().placeholder).toBe("Votre question à Orvel…");

  fireEvent.change(field(), { target: { value: "Et maintenant ?" } });
  expect(sendButton().disabled).toBe(false);
  await ask("Et maintenant ?");
  // Posted to the same conversation; the polling follows it again up to the answer.
  await until(() => expect(document.querySelector(".orvel-msg-assistant strong")?.textContent).toBe("Et maintenant ?"));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(home.orvelCalls.filter((c) => c.method === "POST").map((c) => c.path)).toEqual([
    "/chat/conversations",
    "/chat/conversations/conv-1/messages",
  ]);
});
