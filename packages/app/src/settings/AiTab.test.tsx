// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";

const testAiConnection = vi.fn();

/** The tab over a fresh settings store, on the desktop or in a browser, with the connection test faked. */
async function mount(desktop = false) {
  vi.resetModules();
  vi.doMock("../ui/platform", async (original) => ({ ...(await original<object>()), isDesktop: desktop, isWeb: !desktop }));
  vi.doMock("../bridge/core", () => ({ invoke: vi.fn(async () => null) }));
  vi.doMock("../ai/aiRequests", () => ({ testAiConnection }));
  const { AiTab } = await import("./AiTab");
  const settings = await import("../ai/aiSettings");
  render(<AiTab />);
  return settings;
}

const field = (name: string) => screen.getByLabelText(name, { selector: "input" }) as HTMLInputElement;
const providers = () => within(screen.getByRole("group", { name: "Fournisseur" }));
const choose = (label: string) => fireEvent.click(providers().getByRole("button", { name: label }));
const type = (name: string, text: string) => fireEvent.change(field(name), { target: { value: text } });
const testButton = () => screen.getByRole("button", { name: /Tester la connexion|Test en cours…/ });

beforeEach(() => {
  localStorage.clear();
  testAiConnection.mockReset();
});
afterEach(() => {
  cleanup();
  vi.doUnmock("../ui/platform");
  vi.doUnmock("../bridge/core");
  vi.doUnmock("../ai/aiRequests");
});

test("the introduction reads as one sentence with its key label and strong parts", async () => {
  await mount();
  const note = document.querySelector(".settings-note")!;
  expect(note.textContent).toBe(
    "L'assistant IA (Ctrl+J) reformule, corrige ou résume vos notes. Il est entièrement optionnel : rien n'est envoyé nulle part tant que vous ne l'appelez pas. Deux façons de le faire répondre, au choix : Claude Code — le CLI installé sur la machine, donc votre abonnement et aucun crédit d'API consommé — ou une API à crédits (Claude, OpenAI, ou tout serveur local compatible). Clé et réglages restent sur cet appareil.",
  );
  // jsdom is no Mac: the hint names Ctrl.
  expect(note.querySelector("kbd")!.textContent).toBe("Ctrl+J");
  expect([...note.querySelectorAll("strong")].map((s) => s.textContent)).toEqual([
    "entièrement optionnel",
    "Claude Code",
    "abonnement",
    "aucun crédit d'API consommé",
    "API à crédits",
  ]);
});

test("while the assistant is off only its switch is usable", async () => {
  const store = await mount();
  const controls = () => [...document.querySelectorAll<HTMLInputElement | HTMLButtonElement>("input, button")];
  const enable = screen.getByRole("checkbox", { name: "Activer l'assistant IA" });
  expect(controls().filter((c) => !c.disabled)).toEqual([enable]);
  fireEvent.click(enable);
  expect(store.getAiSettings().enabled).toBe(true);
  expect(controls().filter((c) => c.disabled)).toEqual([]);
  fireEvent.click(screen.getByRole("checkbox", { name: "Afficher la bulle flottante en bas de la note" }));
  expect(store.getAiSettings().bubble).toBe(false);
});

test("choosing a provider, even the current one, copies its preset address and model", async () => {
  localStorage.setItem("tolvar.ai", '{"enabled":true}');
  const store = await mount();
  choose("OpenAI");
  expect(store.getAiSettings()).toMatchObject({ provider: "openai", ...store.aiProviders.openai });
  expect(field("Adresse de l'API").placeholder).toBe(store.aiProviders.openai.baseUrl);
  type("Modèle", "gpt-custom");
  expect(store.getAiSettings().model).toBe("gpt-custom");
  choose("OpenAI");
  expect(field("Modèle").value).toBe("gpt-4o-mini");
  expect(providers().getAllByRole("button").filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent)).toEqual([
    "OpenAI",
  ]);
  expect(screen.getByText("ex. gpt-4o-mini")).toBeTruthy();
  expect(field("Modèle de transcription vocale").placeholder).toBe("whisper-1");
});

test.each<[string, boolean, string[], string[]]>([
  ["Claude Code", true, ["Chemin du binaire", "Modèle"], ["Adresse de l'API", "Clé API"]],
  ["Claude Code", false, ["Modèle"], ["Chemin du binaire", "Adresse de l'API", "Clé API"]],
  ["Claude (API)", true, ["Adresse de l'API", "Clé API", "Modèle"], ["Modèle de transcription vocale", "Chemin du binaire"]],
  ["Local", false, ["Adresse de l'API", "Clé API", "Modèle", "Modèle de transcription vocale"], ["Chemin du binaire"]],
])("%s (desktop %s) shows its own fields", async (label, desktop, present, absent) => {
  localStorage.setItem("tolvar.ai", '{"enabled":true}');
  await mount(desktop);
  choose(label);
  for (const name of present) expect(field(name)).toBeTruthy();
  for (const name of absent) expect(screen.queryByLabelText(name, { selector: "input" })).toBeNull();
  const ollama = [...document.querySelectorAll(".settings-note")].some((n) => n.textContent!.startsWith("Ollama"));
  expect(ollama).toBe(label === "Local");
});

test("the Claude Code fields and the local notes read as written", async () => {
  localStorage.setItem("tolvar.ai", '{"enabled":true}');
  await mount(true);
  expect(field("Chemin du binaire").placeholder).toBe("claude");
  expect(screen.getByText("(vide = détection automatique dans le PATH)")).toBeTruthy();
  expect(field("Modèle").placeholder).toBe("par défaut");
  expect(screen.getByText("(vide = celui par défaut de Claude Code)")).toBeTruthy();
  choose("Local");
  expect(screen.getByText("(souvent inutile en local)")).toBeTruthy();
  const ollama = [...document.querySelectorAll(".settings-note")].find((n) => n.textContent!.startsWith("Ollama"))!;
  expect(ollama.textContent).toBe(
    "Ollama : si le test échoue avec une erreur réseau, autorisez l'app avec OLLAMA_ORIGINS=* avant de lancer ollama serve.",
  );
  expect([...ollama.querySelectorAll("code")].map((c) => c.textContent)).toEqual(["OLLAMA_ORIGINS=*", "ollama serve"]);
});

test("the key is a masked field whose value goes to the store and never to local storage", async () => {
  localStorage.setItem("tolvar.ai", '{"enabled":true,"provider":"anthropic"}');
  const store = await mount();
  const key = field("Clé API");
  expect([key.type, key.autocomplete]).toEqual(["password", "off"]);
  type("Clé API", "sk-ant-secret");
  expect(store.getAiSettings().apiKey).toBe("sk-ant-secret");
  expect(localStorage.getItem("tolvar.ai")).not.toContain("sk-ant-secret");
});

test.each<[string, () => Promise<unknown>, string, string]>([
  ["an answer, whatever it says", () => Promise.resolve("Non."), "ai-test-ok", "Le modèle répond"],
  ["an error", () => Promise.reject(new Error("Clé API invalide (401).")), "ai-test-error", "Clé API invalide (401)."],
  ["a host's error text", () => Promise.reject("Claude Code s'est arrêté (code 1)."), "ai-test-error", "Claude Code s'est arrêté (code 1)."],
])("the connection test shows %s", async (_name, outcome, className, text) => {
  localStorage.setItem("tolvar.ai", '{"enabled":true,"provider":"local","model":"llama3.2","baseUrl":"http://127.0.0.1:1/v1"}');
  const store = await mount();
  let settle: () => void = () => {};
  testAiConnection.mockImplementation(() => new Promise<void>((r) => (settle = r)).then(outcome));
  fireEvent.click(testButton());
  expect(testButton().textContent).toBe("Test en cours…");
  expect((testButton() as HTMLButtonElement).disabled).toBe(true);
  expect(testAiConnection).toHaveBeenCalledWith(store.getAiSettings());
  await act(async () => settle());
  const verdict = document.querySelector(".sync-status-row span")!;
  expect([verdict.className, verdict.textContent]).toEqual([className, text]);
  expect(testButton().textContent).toBe("Tester la connexion");
  type("Modèle", "llama3.3");
  expect(document.querySelector(".sync-status-row span")).toBeNull();
});

test("a change made while a test runs drops that test's verdict", async () => {
  localStorage.setItem("tolvar.ai", '{"enabled":true,"provider":"local","model":"a","baseUrl":"http://127.0.0.1:1/v1"}');
  await mount();
  let settle: () => void = () => {};
  testAiConnection.mockImplementation(() => new Promise<void>((r) => (settle = r)));
  fireEvent.click(testButton());
  type("Modèle", "b");
  expect(testButton().textContent).toBe("Tester la connexion");
  await act(async () => settle());
  expect(document.querySelector(".sync-status-row span")).toBeNull();
});

test("a provider stored by another version marks no button and keeps the generic fields", async () => {
  localStorage.setItem("tolvar.ai", '{"enabled":true,"provider":"mistral","baseUrl":"https://m.example/v1"}');
  await mount();
  expect(providers().getAllByRole("button").filter((b) => b.getAttribute("aria-pressed") === "true")).toEqual([]);
  expect(field("Adresse de l'API").value).toBe("https://m.example/v1");
  expect(field("Modèle de transcription vocale")).toBeTruthy();
});
