import {
  startCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSection,
} from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import {
  Bold,
  Calendar,
  Clock,
  Code,
  Hash,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Italic,
  Link,
  Link2,
  List,
  ListCollapse,
  ListOrdered,
  Minus,
  Quote,
  Sparkles,
  SquareCheck,
  SquareCode,
  Strikethrough,
  Table,
  Type,
  type IconNode,
} from "lucide";
import { glyph } from "./glyphs";
import { openToggleEffect } from "./toggles";
import "./slashMenu.css";
import { foldForSearch } from "../markdown/foldForSearch";
import { aiEnabled } from "../ai/aiSettings";
import { keyHint } from "../ui/platform";

export type SlashSectionKey = "ia" | "base" | "format" | "media" | "liens" | "inserer";

export const slashSections: Record<SlashSectionKey, { heading: string; rank: number }> = {
  ia: { heading: "Suggestions", rank: 0 },
  base: { heading: "Blocs de base", rank: 1 },
  format: { heading: "Mise en forme", rank: 2 },
  media: { heading: "Médias et blocs", rank: 3 },
  liens: { heading: "Liens entre notes", rank: 4 },
  inserer: { heading: "Insérer", rank: 5 },
};

export interface SlashCommand {
  label: string;
  detail?: string;
  icon: IconNode;
  section: SlashSectionKey;
  keywords: string[];
  insert?: string | (() => string);
  /** Offsets into the inserted text of the range to select. */
  select?: [number, number];
  /** Offset of the cursor in the inserted text. */
  cursor?: number;
  /** The text must begin a line. */
  block?: boolean;
  /** Open completion again after inserting (the link and tag lists). */
  reopen?: boolean;
  /** Instead of an insertion: call the writing assistant, or turn the line back into plain text. */
  action?: "ai" | "plain";
}

/** Sent to the app root, which opens the writing assistant on the note. */
export const openAiEvent = "tolvar:open-ai";

const tick = "`";
const fence = tick.repeat(3);
const tableTemplate = "| Colonne 1 | Colonne 2 |\n| --- | --- |\n|  |  |\n";

export const frenchDate = (now = new Date()) =>
  new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long", year: "numeric" }).format(now);
export const frenchTime = (now = new Date()) =>
  new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit" }).format(now);

export const slashCommands: readonly SlashCommand[] = [
  {
    label: "Demander à l’IA",
    detail: keyHint("⌘J"),
    icon: Sparkles,
    section: "ia",
    keywords: ["ia", "ai", "assistant", "reformuler", "resumer", "corriger"],
    action: "ai",
  },
  { label: "Texte", icon: Type, section: "base", keywords: ["texte", "paragraphe", "text", "normal"], action: "plain" },
  { label: "Titre 1", detail: "#", icon: Heading1, section: "base", keywords: ["h1", "titre 1", "heading 1"], insert: "# ", block: true },
  { label: "Titre 2", detail: "##", icon: Heading2, section: "base", keywords: ["h2", "titre 2", "heading 2"], insert: "## ", block: true },
  { label: "Titre 3", detail: "###", icon: Heading3, section: "base", keywords: ["h3", "titre 3", "heading 3"], insert: "### ", block: true },
  { label: "Liste à puces", detail: "-", icon: List, section: "base", keywords: ["liste", "puces", "bullet", "ul"], insert: "- ", block: true },
  {
    label: "Liste numérotée",
    detail: "1.",
    icon: ListOrdered,
    section: "base",
    keywords: ["liste numerotee", "nombres", "ordered", "ol"],
    insert: "1. ",
    block: true,
  },
  {
    label: "Liste de tâches",
    detail: "[]",
    icon: SquareCheck,
    section: "base",
    keywords: ["case a cocher", "tache", "todo", "checkbox"],
    insert: "- [ ] ",
    block: true,
  },
  {
    label: "Menu déroulant",
    detail: ":::",
    icon: ListCollapse,
    section: "base",
    keywords: ["toggle", "menu deroulant", "depliant", "details", "accordeon", "pliable"],
    insert: ":::toggle Titre\nContenu du menu\n:::\n",
    select: [10, 15],
    block: true,
  },
  { label: "Citation", detail: ">", icon: Quote, section: "base", keywords: ["citation", "quote", "blockquote"], insert: "> ", block: true },
  {
    label: "Séparateur",
    detail: "---",
    icon: Minus,
    section: "base",
    keywords: ["separateur", "hr", "divider", "ligne"],
    insert: "---\n",
    block: true,
  },
  { label: "Gras", detail: keyHint("⌘B"), icon: Bold, section: "format", keywords: ["gras", "bold", "b"], insert: "**texte**", select: [2, 7] },
  { label: "Italique", detail: keyHint("⌘I"), icon: Italic, section: "format", keywords: ["italique", "italic", "i"], insert: "*texte*", select: [1, 6] },
  {
    label: "Barré",
    detail: "~~",
    icon: Strikethrough,
    section: "format",
    keywords: ["barre", "strikethrough", "raye"],
    insert: "~~texte~~",
    select: [2, 7],
  },
  {
    label: "Code en ligne",
    detail: tick,
    icon: Code,
    section: "format",
    keywords: ["code", "inline", "mono"],
    insert: `${tick}code${tick}`,
    select: [1, 5],
  },
  {
    label: "Lien",
    detail: "[ ]( )",
    icon: Link,
    section: "format",
    keywords: ["lien", "link", "url", "hyperlien"],
    insert: "[texte](https://)",
    select: [1, 6],
  },
  {
    label: "Bloc de code",
    detail: fence,
    icon: SquareCode,
    section: "media",
    keywords: ["bloc de code", "codeblock", "fence", "snippet"],
    insert: `${fence}\n\n${fence}`,
    cursor: 4,
    block: true,
  },
  {
    label: "Tableau",
    detail: "|",
    icon: Table,
    section: "media",
    keywords: ["tableau", "table", "grille"],
    insert: tableTemplate,
    select: [2, 11],
    block: true,
  },
  {
    label: "Image",
    detail: "![ ]",
    icon: Image,
    section: "media",
    keywords: ["image", "img", "photo", "illustration"],
    insert: "![description](chemin-ou-url)",
    select: [2, 13],
  },
  {
    label: "Note liée",
    detail: "[[",
    icon: Link2,
    section: "liens",
    keywords: ["note liee", "wikilink", "lien interne", "renvoi"],
    insert: "[[",
    reopen: true,
  },
  { label: "Étiquette", detail: "#", icon: Hash, section: "liens", keywords: ["tag", "etiquette", "mot-cle"], insert: "#", reopen: true },
  {
    label: "Date du jour",
    icon: Calendar,
    section: "inserer",
    keywords: ["date", "aujourd'hui", "jour", "today"],
    insert: () => frenchDate(),
  },
  { label: "Heure", icon: Clock, section: "inserer", keywords: ["heure", "time", "maintenant"], insert: () => frenchTime() },
];

export const slashCommandsByLabel: ReadonlyMap<string, SlashCommand> = new Map(slashCommands.map((c) => [c.label, c]));

const folded = new Map(slashCommands.map((c) => [c, [c.label, ...c.keywords].map((text) => foldForSearch(text))]));

/**
 * The commands a query lists, best first: a word starting with it, then a word containing it. A query
 * holding a blank ("titre 1") must start a label or keyword: "1 / 2" or "et / ou" is prose, and a
 * substring match there would let Enter replace the typed text. The assistant's entry is listed only
 * in a build that has the assistant.
 */
export function matchSlashCommands(query: string, withAssistant = aiEnabled): SlashCommand[] {
  const q = foldForSearch(query);
  const spaced = /\s/.test(q);
  const scored: { command: SlashCommand; score: number; index: number }[] = [];
  slashCommands.forEach((command, index) => {
    if (command.action === "ai" && !withAssistant) return;
    const words = folded.get(command)!;
    let score = 0;
    if (q !== "") {
      if (words.some((w) => w.startsWith(q))) score = 0;
      else if (!spaced && words.some((w) => w.includes(q))) score = 1;
      else return;
    }
    scored.push({ command, score, index });
  });
  scored.sort(
    (a, b) =>
      a.score - b.score || slashSections[a.command.section].rank - slashSections[b.command.section].rank || a.index - b.index,
  );
  return scored.map((s) => s.command);
}

/** Start of a line or one blank, "/", then letters, digits, apostrophes, spaces and hyphens up to the cursor. */
const slashTrigger = /(?:^|[ \t])\/([\p{L}\p{N}' -]*)$/u;

/** Optional indentation, then a heading, task, bullet, number or quote marker. */
export const blockPrefixPattern = /^([ \t]*)(#{1,6}[ \t]+|[-*+][ \t]+\[[ xX]\][ \t]+|[-*+][ \t]+|\d+[.)][ \t]+|>[ \t]?)/;

const sectionOf = new Map<SlashSectionKey, CompletionSection>(
  (Object.keys(slashSections) as SlashSectionKey[]).map((k) => [k, { name: slashSections[k].heading, rank: slashSections[k].rank }]),
);

/** Runs a command over the "/" and its query (from `from` to `to`). */
export function applySlashCommand(view: EditorView, command: SlashCommand, from: number, to: number): void {
  if (command.action === "ai") {
    view.dispatch({ changes: { from, to }, selection: { anchor: from }, userEvent: "input" });
    window.dispatchEvent(new CustomEvent(openAiEvent));
    return;
  }
  if (command.action === "plain") {
    view.dispatch({ changes: { from, to }, selection: { anchor: from }, userEvent: "input" });
    const line = view.state.doc.lineAt(from);
    const m = blockPrefixPattern.exec(line.text);
    if (m) {
      const start = line.from + m[1].length;
      view.dispatch({ changes: { from: start, to: start + m[2].length }, userEvent: "input" });
    }
    return;
  }
  const text = typeof command.insert === "function" ? command.insert() : (command.insert ?? "");
  const line = view.state.doc.lineAt(from);
  const atLineStart = view.state.sliceDoc(line.from, from).trim() === "";
  const lead = command.block && !atLineStart ? "\n" : "";
  const base = from + lead.length;
  const selection = command.select
    ? { anchor: base + command.select[0], head: base + command.select[1] }
    : { anchor: base + (command.cursor ?? text.length) };
  view.dispatch({ changes: { from, to, insert: lead + text }, selection, userEvent: "input" });
  if (text.startsWith(":::toggle")) view.dispatch({ effects: openToggleEffect.of(view.state.doc.lineAt(base).from) });
  if (command.reopen) startCompletion(view);
}

/** The slash menu: answers the matching commands for "/" typed at a line start or after a blank. */
export function slashCompletionSource(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const before = context.state.sliceDoc(line.from, context.pos);
  const m = slashTrigger.exec(before);
  if (!m) return null;
  const query = m[1];
  const slash = context.pos - query.length - 1;
  const commands = matchSlashCommands(query);
  if (commands.length === 0) return null;
  const showSections = query === "";
  return {
    from: slash,
    filter: false,
    options: commands.map(
      (command): Completion => ({
        label: command.label,
        detail: command.detail,
        type: "tolvar-slash",
        section: showSections ? sectionOf.get(command.section) : undefined,
        apply: (view, _completion, from, to) => applySlashCommand(view, command, from, to),
      }),
    ),
  };
}

/** Draws each slash option's glyph before its label. */
export const slashOptionRenderer = {
  position: 20,
  render(completion: Completion): Node | null {
    if (completion.type !== "tolvar-slash") return null;
    const command = slashCommandsByLabel.get(completion.label);
    if (!command) return null;
    const span = document.createElement("span");
    span.className = "cm-slash-icon";
    span.setAttribute("aria-hidden", "true");
    span.append(glyph(command.icon, 18, 1.6));
    return span;
  },
};
