// @vitest-environment jsdom
import { CompletionContext, completionStatus, currentCompletions } from "@codemirror/autocomplete";
import { createNote } from "../store";
import { afterEach, describe, expect, test, vi } from "vitest";
import { applySlashCommand, matchSlashCommands, slashCommandsByLabel, slashCompletionSource } from "./slashCommands";
import { isToggleOpen } from "./toggles";
import { linkedReplicas, mountEditor, press, typeAt } from "./testSupport";
import type { NoteEditorInstance } from "./createNoteEditor";

// The machine may be busy: give asynchronous results room, they still have to come.

let editor: NoteEditorInstance | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  vi.useRealTimers();
});

/** An editor on `marked` ("|" is the cursor), completion context at the cursor. */
function open(marked: string) {
  const pos = marked.indexOf("|");
  editor = mountEditor(linkedReplicas(marked.replace("|", "")).text);
  editor.view.dispatch({ selection: { anchor: pos } });
  return editor.view;
}

function labelsFor(marked: string): string[] | null {
  const view = open(marked);
  const result = slashCompletionSource(new CompletionContext(view.state, view.state.selection.main.head, false));
  return result ? result.options.map((o) => o.label) : null;
}

describe("which commands the slash menu lists", () => {
  test("a lone slash lists every command under its section, in section order", () => {
    const view = open("/|");
    const result = slashCompletionSource(new CompletionContext(view.state, 1, false))!;
    expect(result.from).toBe(0);
    expect(result.options).toHaveLength(23);
    expect(result.options[0].label).toBe("Demander à l’IA");
    const sections = [...new Set(result.options.map((o) => (o.section as { name: string }).name))];
    expect(sections).toEqual(["Suggestions", "Blocs de base", "Mise en forme", "Médias et blocs", "Liens entre notes", "Insérer"]);
  });

  test("a build without the assistant lists every other command", () => {
    const labels = matchSlashCommands("", false).map((c) => c.label);
    expect(labels).toHaveLength(22);
    expect(labels).not.toContain("Demander à l’IA");
    expect(matchSlashCommands("assistant", false)).toEqual([]);
  });

  test.each(["ia", "resumer", "résumer", "assist"])("the query %j finds the assistant", (query) => {
    expect(matchSlashCommands(query)[0].label).toBe("Demander à l’IA");
  });

  test.each([
    ["tit", ["Titre 1", "Titre 2", "Titre 3"]],
    ["numerotee", ["Liste numérotée"]],
    ["numérotée", ["Liste numérotée"]],
    ["TITRE 2", ["Titre 2"]],
    [
      "b",
      ["Liste à puces", "Citation", "Gras", "Barré", "Bloc de code", "Liste numérotée", "Liste de tâches", "Menu déroulant", "Tableau"],
    ],
  ])("the query %j", (query, expected) => {
    expect(matchSlashCommands(query).map((c) => c.label)).toEqual(expected);
  });

  test.each([
    ["after a word and a blank", "mot /tit|", ["Titre 1", "Titre 2", "Titre 3"]],
    ["with blanks inside the query", "/titre 1|", ["Titre 1"]],
    ["inside a word", "a/b|", null],
    ["after another character", "/ti.|", null],
    ["a query matching nothing", "/zzz|", null],
    ["a division between numbers", "1 / 2|", null],
    ["a blank right after the slash", "et / ou|", null],
    ["a blank after a whole label", "/titre 1 |", null],
    ["a blank query that only a keyword's middle holds", "/de code|", null],
  ])("typed %s", (_name, marked, expected) => {
    expect(labelsFor(marked)).toEqual(expected);
  });

  test("sections show only before anything is typed", () => {
    const view = open("/t|");
    const result = slashCompletionSource(new CompletionContext(view.state, 2, false))!;
    expect(result.options.every((o) => o.section === undefined)).toBe(true);
  });
});

/** Applies a command over the "/" and its query, answers the text with "|" at the cursor or [ ] round the selection. */
function run(marked: string, label: string): string {
  const view = open(marked);
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  const slash = line.from + view.state.sliceDoc(line.from, head).lastIndexOf("/");
  applySlashCommand(view, slashCommandsByLabel.get(label)!, slash, head);
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc.toString();
  return from === to ? doc.slice(0, from) + "|" + doc.slice(from) : `${doc.slice(0, from)}[${doc.slice(from, to)}]${doc.slice(to)}`;
}

describe("applying a command", () => {
  test.each([
    ["a heading after a word goes on a new line", "mot /tit|", "Titre 2", "mot \n## |"],
    ["a heading at a line start", "/|", "Titre 1", "# |"],
    ["a task list", "  /|", "Liste de tâches", "  - [ ] |"],
    ["bold selects its placeholder", "un /g|", "Gras", "un **[texte]**"],
    ["a link selects its text", "/lien|", "Lien", "[[texte]](https://)"],
    ["a code block puts the cursor on its middle line", "/|", "Bloc de code", "```\n|\n```"],
    ["a table selects its first heading", "/|", "Tableau", "| [Colonne 1] | Colonne 2 |\n| --- | --- |\n|  |  |\n"],
    ["an image selects its description", "/|", "Image", "![[description]](chemin-ou-url)"],
    ["a rule", "/|", "Séparateur", "---\n|"],
    ["plain text removes a task prefix and keeps the indentation", "  - [ ] fait /|", "Texte", "  fait |"],
    ["plain text removes a heading prefix", "## Titre /te|", "Texte", "Titre |"],
  ])("%s", (_name, marked, label, expected) => {
    expect(run(marked, label)).toBe(expected);
  });

  test("asking the assistant removes the slash and its query and sends the open event", () => {
    const opened = vi.fn();
    window.addEventListener("tolvar:open-ai", opened);
    try {
      expect(run("Une idée /ia|", "Demander à l’IA")).toBe("Une idée |");
    } finally {
      window.removeEventListener("tolvar:open-ai", opened);
    }
    expect(opened).toHaveBeenCalledTimes(1);
    expect((opened.mock.calls[0][0] as CustomEvent).detail).toBeNull();
  });

  test("a toggle at the start of an indented line is inserted open with its title selected", () => {
    const result = run("  /men|", "Menu déroulant");
    expect(result).toBe("  :::toggle [Titre]\nContenu du menu\n:::\n");
    expect(isToggleOpen(editor!.view.state, 0)).toBe(true);
  });

  test("today's date and the time are written in French", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 1, 9, 5));
    expect(run("/|", "Date du jour")).toBe("1 mars 2026|");
    expect(run("/|", "Heure")).toBe("09:05|");
  });

  test.each([
    ["Note liée", "[[|", "Alpha"],
    ["Étiquette", "#|", "projet"],
  ])("%s inserts its trigger and opens the link or tag list at once", async (label, expected, offered) => {
    createNote({ title: "Alpha", content: "Suivi #projet" });
    expect(run("/|", label)).toBe(expected);
    const view = editor!.view;
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toContain(offered));
  });
});

describe("typing prose with a slash", () => {
  test("Enter after \"1 / 2\" starts a new line and keeps what was typed", async () => {
    editor = mountEditor(linkedReplicas("").text);
    const view = editor.view;
    typeAt(editor, 0, "1 /");
    await vi.waitFor(() => expect(completionStatus(view.state)).toBe("active"));
    for (const ch of " 2") typeAt(editor, view.state.selection.main.head, ch);
    // Once the menu has answered for the blank query it must be closed, not offering "Titre 2".
    await vi.waitFor(() => expect(completionStatus(view.state)).toBeNull());
    press(view, "Enter");
    expect(view.state.doc.toString()).toBe("1 / 2\n");
  });
});
