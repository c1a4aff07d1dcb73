// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

const mode = vi.hoisted(() => ({ desktop: false }));
vi.mock("../../ui/platform", () => ({
  get isDesktop() {
    return mode.desktop;
  },
  get isWeb() {
    return !mode.desktop;
  },
}));

import { setSyncSession } from "../../sync/session";
import { OrvelPanel } from "./OrvelPanel";
import { durationText, progressText } from "./threadText";

type Reply = { status?: number; body: unknown } | "down";
const base = "/api/v1/orvel";
let routes: Map<string, Reply[]>;
let calls: string[];

/** A stand-in Orvel: each "METHOD path" answers its queued replies in turn, the last one for ever. */
function serve(table: Record<string, Reply[]>) {
  routes = new Map(Object.entries(table));
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const key = `${init.method} ${url.replace(base, "")}`;
    calls.push(init.body ? `${key} ${String(init.body)}` : key);
    const queue = routes.get(key);
    const reply = queue && (queue.length > 1 ? queue.shift()! : queue[0]);
    if (!reply) return new Response("", { status: 404 });
    if (reply === "down") throw new TypeError("Failed to fetch");
    return new Response(JSON.stringify(reply.body), { status: reply.status ?? 200 });
  });
}

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const conversationCalls = () => calls.filter((c) => c.startsWith("GET /chat/conversations/")).length;
const field = () => screen.getByRole("textbox", { name: "Question à Orvel" }) as HTMLInputElement;
const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;
const progressLine = () => document.querySelector(".orvel-progress")?.textContent ?? null;

async function open(getView: () => EditorView | null = () => null) {
  render(<OrvelPanel getView={getView} onClose={() => {}} />);
  await flush();
}

async function ask(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {
    fireEvent.submit(field().form!);
  });
  await flush();
}

const assistant = (id: string, content: string, extra: object = {}) => ({ id, role: "assistant", content, ...extra });
const user = (id: string, content: string) => ({ id, role: "user", content });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  calls = [];
  mode.desktop = false;
  setSyncSession(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the thread's texts", () => {
  test.each([
    { progress: { engine: "ollama-pc", tools: ["disk", "smart", "zfs", "logs"] }, text: "Ollama PC réfléchit · consulte smart, zfs, logs…" },
    { progress: { engine: "", tools: [] }, text: "Choix du moteur…" },
    { progress: { engine: "claude-code", tools: ["ping"] }, text: "Claude Code réfléchit · consulte ping…" },
    { progress: { engine: "mistral-box", tools: [] }, text: "mistral-box réfléchit…" },
  ])("progress $progress.engine with $progress.tools.length tools", ({ progress, text }) => {
    expect(progressText(progress)).toBe(text);
  });

  test.each([
    [900, "0.9 s"],
    [12_345, "12.3 s"],
    [0, "0.0 s"],
  ])("%i ms reads %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });
});

describe("following a conversation", () => {
  test("the first question starts a conversation, keeps its id and polls every 1500 ms until no progress", async () => {
    serve({
      "GET /status": [{ body: { notes: true } }],
      "POST /chat/conversations": [{ body: { conversationId: "c 1" } }],
      "GET /chat/conversations/c%201": [
        { body: { messages: [user("u1", "Le NAS est-il plein ?")], progress: { engine: "", tools: [] } } },
        { body: { messages: [user("u1", "Le NAS est-il plein ?")], progress: { engine: "ollama-pc", tools: ["a", "b", "c", "d"] } } },
        {
          body: {
            messages: [user("u1", "Le NAS est-il plein ?"), assistant("a1", "**Non**, 41 % utilisé.", { engine: "ollama-pc", durationMs: 900 })],
            progress: null,
          },
        },
      ],
    });
    await open();
    expect(screen.getByText(/Posez une question sur l'infrastructure/)).toBeTruthy();
    await ask("  Le NAS est-il plein ?  ");
    expect(calls).toContain('POST /chat/conversations {"message":"Le NAS est-il plein ?"}');
    expect(localStorage.getItem("tolvar.orvel.conversation")).toBe("c 1");
    expect(field().value).toBe("");
    expect(progressLine()).toBe("Choix du moteur…");
    expect(field().disabled).toBe(true);
    expect(field().placeholder).toBe("Orvel répond…");

    const polled = conversationCalls();
    await wait(1499);
    expect(conversationCalls()).toBe(polled);
    await wait(1);
    expect(conversationCalls()).toBe(polled + 1);
    expect(progressLine()).toBe("Ollama PC réfléchit · consulte b, c, d…");

    await wait(1500);
    expect(progressLine()).toBeNull();
    expect(document.querySelector(".orvel-msg-assistant strong")?.textContent).toBe("Non");
    expect(document.querySelector(".orvel-meta")?.textContent).toBe("Ollama PC0.9 sInsérer dans la note");
    expect(field().disabled).toBe(false);
    expect(field().placeholder).toBe("Votre question à Orvel…");
    const stopped = conversationCalls();
    await wait(10_000);
    expect(conversationCalls()).toBe(stopped);
  });

  test("a stored id the server no longer knows is forgotten; the next question starts afresh", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "gone");
    serve({
      "GET /status": [{ body: { notes: false } }],
      "GET /chat/conversations/gone": [{ status: 404, body: { error: "introuvable" } }],
      "POST /chat/conversations": [{ body: { conversationId: "fresh" } }],
      "GET /chat/conversations/fresh": [{ body: { messages: [user("u1", "Et la VM ?")], progress: null } }],
    });
    await open();
    expect(localStorage.getItem("tolvar.orvel.conversation")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(button("Nouvelle conversation")!.disabled).toBe(true);
    await ask("Et la VM ?");
    expect(calls.filter((c) => c.startsWith("POST"))).toEqual(['POST /chat/conversations {"message":"Et la VM ?"}']);
    expect(localStorage.getItem("tolvar.orvel.conversation")).toBe("fresh");
  });

  test("a question to a known conversation is posted to it; a failure keeps the text and shows the message", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: {} }],
      "GET /chat/conversations/c1": [{ body: { messages: [], progress: null } }],
      "POST /chat/conversations/c1/messages": [{ status: 503, body: { message: "Orvel est occupé" } }],
    });
    await open();
    await ask("Pourquoi atlas est-il lent ?");
    expect(calls).toContain('POST /chat/conversations/c1/messages {"message":"Pourquoi atlas est-il lent ?"}');
    expect(screen.getByRole("alert").textContent).toBe("Orvel est occupé");
    expect(field().value).toBe("Pourquoi atlas est-il lent ?");
  });

  test("a polling failure other than 404 shows its message and stops the chain", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: {} }],
      "GET /chat/conversations/c1": [{ body: { messages: [], progress: { engine: "claude-code", tools: [] } } }, "down"],
    });
    await open();
    expect(progressLine()).toBe("Claude Code réfléchit…");
    await wait(1500);
    expect(screen.getByRole("alert").textContent).toBe("Serveur Tolvar injoignable.");
    const after = conversationCalls();
    await wait(6000);
    expect(conversationCalls()).toBe(after);
    expect(localStorage.getItem("tolvar.orvel.conversation")).toBe("c1");
  });

  test("closing the panel clears the pending poll", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: {} }],
      "GET /chat/conversations/c1": [{ body: { messages: [], progress: { engine: "", tools: [] } } }],
    });
    await open();
    const before = conversationCalls();
    cleanup();
    await wait(4500);
    expect(conversationCalls()).toBe(before);
  });
});

describe("the form and the actions", () => {
  test("a 9000-character paste is cut to 8000", async () => {
    serve({ "GET /status": [{ body: {} }] });
    await open();
    fireEvent.change(field(), { target: { value: "x".repeat(9000) } });
    expect(field().value).toHaveLength(8000);
    expect(field().maxLength).toBe(8000);
  });

  test.each([
    { notes: true, messages: [assistant("a1", "ok")], shown: true },
    { notes: false, messages: [assistant("a1", "ok")], shown: false },
    { notes: true, messages: [user("u1", "q"), { id: "e1", role: "error", content: "moteur en panne" }], shown: false },
    { notes: "yes", messages: [assistant("a1", "ok")], shown: true },
  ])("status notes $notes with roles of $messages.length messages: save shown $shown", async ({ notes, messages, shown }) => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: { notes } }],
      "GET /chat/conversations/c1": [{ body: { messages, progress: null } }],
    });
    await open();
    expect(document.querySelectorAll(".orvel-msg")).toHaveLength(messages.length);
    expect(button("Enregistrer dans Notes") !== null).toBe(shown);
  });

  test("saving names the server's folder; a new conversation empties the thread and forgets the id", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: { notes: true } }],
      "GET /chat/conversations/c1": [{ body: { messages: [user("u1", "q"), assistant("a1", "r")], progress: null } }],
      "POST /chat/conversations/c1/save-to-notes": [{ body: { folder: "Orvel" } }],
    });
    await open();
    await act(async () => {
      fireEvent.click(button("Enregistrer dans Notes")!);
    });
    await flush();
    expect(screen.getByText("Conversation enregistrée dans « Orvel ».")).toBeTruthy();
    fireEvent.click(button("Nouvelle conversation")!);
    expect(document.querySelectorAll(".orvel-msg")).toHaveLength(0);
    expect(screen.queryByText(/Conversation enregistrée/)).toBeNull();
    expect(localStorage.getItem("tolvar.orvel.conversation")).toBeNull();
  });

  test("inserting an answer puts it on lines of its own at the cursor of the open note", async () => {
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({
      "GET /status": [{ body: {} }],
      "GET /chat/conversations/c1": [{ body: { messages: [assistant("a1", "Disque **sain**.")], progress: null } }],
    });
    const view = new EditorView({ state: EditorState.create({ doc: "avant|après", selection: { anchor: 6 } }) });
    let current: EditorView | null = null;
    await open(() => current);
    expect(button("Insérer dans la note")!.disabled).toBe(true);
    current = view;
    cleanup();
    await open(() => current);
    fireEvent.click(button("Insérer dans la note")!);
    expect(view.state.doc.toString()).toBe("avant|\nDisque **sain**.\naprès");
    expect(screen.getByText("Réponse insérée dans la note.")).toBeTruthy();
    view.destroy();
  });

  test("on the desktop without a sync sign-in the panel says so and asks nothing", async () => {
    mode.desktop = true;
    localStorage.setItem("tolvar.orvel.conversation", "c1");
    serve({});
    await open();
    expect(screen.getByRole("dialog", { name: "Tolvar Orvel" }).textContent).toContain(
      "Orvel passe par votre serveur Tolvar : activez la synchronisation dans les réglages",
    );
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(calls).toEqual([]);
  });

  test("on the desktop with a sign-in the calls go to that server with its token", async () => {
    mode.desktop = true;
    setSyncSession({ httpBase: "http://127.0.0.1:9", token: "t0k" });
    const seen: { url: string; auth: string }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      seen.push({ url, auth: (init.headers as Record<string, string>).Authorization ?? "" });
      return new Response("{}");
    });
    await open();
    expect(seen).toEqual([{ url: "http://127.0.0.1:9/api/v1/orvel/status", auth: "Bearer t0k" }]);
  });
});
