// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";

type DialogModule = typeof import("./SettingsDialog");

/** A fresh page start over what local storage holds: the stores read it when they load. */
async function mount(props: { initialTab?: string } = {}) {
  vi.resetModules();
  const { SettingsDialog } = (await import("./SettingsDialog")) as DialogModule;
  const onClose = vi.fn();
  const view = render(<SettingsDialog initialTab={props.initialTab ?? "appearance"} onClose={onClose} />);
  return { onClose, view };
}

const storedPrefs = () => JSON.parse(localStorage.getItem("tolvar.prefs") ?? "{}") as Record<string, unknown>;
const root = () => document.documentElement;
const group = (label: string) => screen.getByRole("group", { name: label });
const pressed = (label: string) =>
  within(group(label))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);
const slider = (label: string) => screen.getByRole("slider", { name: label }) as HTMLInputElement;
const nameField = () => screen.getByRole("textbox", { name: "Nom affiché" }) as HTMLInputElement;

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the dialog frame", () => {
  test.each([
    { initialTab: undefined, selected: "Apparence" },
    { initialTab: "general", selected: "Général" },
    { initialTab: "ai", selected: "Intelligence artificielle" },
    { initialTab: "sync", selected: "Compte" },
  ])("opening on $initialTab selects $selected", async ({ initialTab, selected }) => {
    await mount({ initialTab });
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.textContent)).toEqual(["Général", "Apparence", "Intelligence artificielle", "Compte"]);
    const current = tabs.filter((t) => t.getAttribute("aria-selected") === "true");
    expect(current.map((t) => [t.textContent, t.className])).toEqual([[selected, "active"]]);
  });

  test("tabs switch the body; the close button, the backdrop and Escape close, a click inside does not", async () => {
    const { onClose, view } = await mount();
    expect(screen.getByRole("dialog", { name: "Réglages" })).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "Nom affiché" })).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Général" }));
    expect(nameField()).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Thème" })).toBeNull();

    fireEvent.click(screen.getByRole("dialog"));
    fireEvent.click(nameField());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    fireEvent.click(view.container.querySelector(".modal-backdrop")!);
    fireEvent.keyDown(nameField(), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe("the appearance tab", () => {
  test("shows the stored preferences", async () => {
    localStorage.setItem(
      "tolvar.prefs",
      JSON.stringify({ theme: "dark", fontFamily: "mono", fontSize: 19, editorWidth: 96, density: "compact", showMdExtension: false }),
    );
    await mount();
    expect(["Thème", "Police de l'éditeur", "Densité d'affichage", "Extension .md des notes"].map(pressed)).toEqual([
      ["Sombre"],
      ["Mono"],
      ["Compacte"],
      ["Masquer"],
    ]);
    expect([slider("Taille du texte").value, slider("Largeur d'édition").value]).toEqual(["19", "96"]);
    expect(screen.getByText("19 px")).toBeTruthy();
    expect(screen.getByText("96 caractères")).toBeTruthy();
  });

  type Row = {
    control: string;
    act: () => void;
    field: string;
    value: unknown;
    effect: () => unknown;
    expected: unknown;
    shown: () => unknown;
    shownExpected: unknown;
  };
  const clickIn = (label: string, option: string) => () => fireEvent.click(within(group(label)).getByRole("button", { name: option }));
  const slide = (label: string, value: number) => () => fireEvent.change(slider(label), { target: { value: String(value) } });
  const rows: Row[] = [
    { control: "Thème → Sombre", act: clickIn("Thème", "Sombre"), field: "theme", value: "dark", effect: () => root().getAttribute("data-theme"), expected: "dark", shown: () => pressed("Thème"), shownExpected: ["Sombre"] },
    { control: "Thème → Clair", act: clickIn("Thème", "Clair"), field: "theme", value: "light", effect: () => root().getAttribute("data-theme"), expected: "light", shown: () => pressed("Thème"), shownExpected: ["Clair"] },
    { control: "Police → Serif", act: clickIn("Police de l'éditeur", "Serif"), field: "fontFamily", value: "serif", effect: () => root().style.getPropertyValue("--editor-font-family"), expected: "'Iowan Old Style', 'Charter', Georgia, 'Times New Roman', serif", shown: () => pressed("Police de l'éditeur"), shownExpected: ["Serif"] },
    { control: "Taille → 22", act: slide("Taille du texte", 22), field: "fontSize", value: 22, effect: () => root().style.getPropertyValue("--editor-font-size"), expected: "22px", shown: () => screen.getByText("22 px").closest("label")?.textContent, shownExpected: "Taille du texte 22 px" },
    { control: "Largeur → 50", act: slide("Largeur d'édition", 50), field: "editorWidth", value: 50, effect: () => root().style.getPropertyValue("--editor-width"), expected: "50ch", shown: () => slider("Largeur d'édition").value, shownExpected: "50" },
    { control: "Densité → Compacte", act: clickIn("Densité d'affichage", "Compacte"), field: "density", value: "compact", effect: () => root().getAttribute("data-density"), expected: "compact", shown: () => pressed("Densité d'affichage"), shownExpected: ["Compacte"] },
    { control: ".md → Masquer", act: clickIn("Extension .md des notes", "Masquer"), field: "showMdExtension", value: false, effect: () => storedPrefs().showMdExtension, expected: false, shown: () => pressed("Extension .md des notes"), shownExpected: ["Masquer"] },
  ];

  test.each(rows)("$control writes its field at once and shows it", async (row) => {
    await mount();
    act(row.act);
    const stored = storedPrefs();
    expect(stored[row.field]).toEqual(row.value);
    // Only the control's own field moves; the others keep their defaults.
    const defaults = { theme: "system", fontSize: 16, fontFamily: "sans", editorWidth: 72, density: "comfortable", showMdExtension: true };
    expect(stored).toEqual({ ...defaults, [row.field]: row.value });
    expect(row.effect()).toEqual(row.expected);
    expect(row.shown()).toEqual(row.shownExpected);
  });
});

describe("the display name", () => {
  const typeName = (text: string) => fireEvent.change(nameField(), { target: { value: text } });

  test("with the session name known: hints name it; typing saves only on leaving or Enter, trimmed", async () => {
    localStorage.setItem("tolvar.user.os", "ana");
    await mount({ initialTab: "general" });
    expect(nameField().placeholder).toBe("ana (nom de session)");
    expect(nameField().getAttribute("spellcheck")).toBe("false");
    expect(screen.getByText(/Laissez le champ vide/).textContent).toBe(
      "Laissez le champ vide pour revenir automatiquement au nom de session (ana).",
    );

    act(() => nameField().focus());
    typeName("  Camille  ");
    expect(localStorage.getItem("tolvar.user")).toBeNull();
    // Enter leaves the field, which is what saves it.
    fireEvent.keyDown(nameField(), { key: "Enter" });
    expect(localStorage.getItem("tolvar.user")).toBe("Camille");
    expect(nameField().value).toBe("Camille");
    expect(document.activeElement).not.toBe(nameField());
  });

  test.each([
    { typed: "", label: "cleared" },
    { typed: "    ", label: "only spaces" },
  ])("a name $label and left removes the stored name; the session name applies again", async ({ typed }) => {
    localStorage.setItem("tolvar.user", "Camille");
    localStorage.setItem("tolvar.user.os", "ana");
    await mount({ initialTab: "general" });
    expect(nameField().value).toBe("Camille");
    typeName(typed);
    fireEvent.blur(nameField());
    expect(localStorage.getItem("tolvar.user")).toBeNull();
    expect(nameField().value).toBe("");
    expect(nameField().placeholder).toBe("ana (nom de session)");
    const { getDisplayName } = await import("../store/displayName");
    expect(getDisplayName()).toBe("ana");
  });

  test("without a session name the field says Automatique and the note has no name in it", async () => {
    await mount({ initialTab: "general" });
    expect(nameField().placeholder).toBe("Automatique");
    expect(screen.getByText(/Laissez le champ vide/).textContent).toBe(
      "Laissez le champ vide pour revenir automatiquement au nom de session.",
    );
  });

  test("closing while a name is being typed saves it", async () => {
    const { onClose } = await mount({ initialTab: "general" });
    act(() => nameField().focus());
    typeName("Léa");
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(localStorage.getItem("tolvar.user")).toBe("Léa");
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
