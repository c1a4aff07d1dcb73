import { autocompletion, closeBracketsKeymap, closeBrackets, completionKeymap } from "@codemirror/autocomplete";
import type { CompletionSource } from "@codemirror/autocomplete";
import { defaultKeymap, indentWithTab } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { indentUnit } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  keymap,
  placeholder,
  rectangularSelection,
} from "@codemirror/view";
import { yUndoManagerKeymap } from "y-codemirror.next";
import type { NoteBinding } from "./binding";
import { blockHandlePlugin } from "./blockHandle";
import { codeBlockPlugin } from "./codeBlocks";
import { codeFenceIndentation } from "./codeFences";
import { copySelectionAsRichText } from "./richCopy";
import { exportLock } from "./exportLock";
import { finishingLanguage } from "./finishingParse";
import { frontmatterExtensions } from "./frontmatter";
import { dropImages, pasteImages } from "./images";
import { formatKeymap } from "./inlineFormat";
import { livePreviewExtensions } from "./livePreview";
import { keepCrlfLineEndings } from "./lineEndings";
import { linkClickHandler, type LinkClickCallbacks } from "./linkClicks";
import { linkTagCompletionSource } from "./linkTagCompletion";
import { frenchSearchPhrases } from "./phrases";
import { reusingMarkdownLanguage } from "./markdownReuse";
import { slashCompletionSource, slashOptionRenderer } from "./slashCommands";
import { editorTheme, markdownHighlightStyle } from "./theme";
import { touchOnChange } from "./touchOnChange";
import { viewportSyntaxHighlighting } from "./viewportHighlight";
import { viewportParsing } from "./viewportParsing";

/** Shared by every editor: live preview in live mode, nothing in source mode. */
export const livePreviewCompartment = new Compartment();

export const editorPlaceholder = "Commencez à écrire… (Markdown, / pour les commandes, [[liens]], #tags)";

export interface EditorExtensionOptions {
  binding: NoteBinding;
  live: boolean;
  /** Called 1200 ms after the last document change. */
  touch: () => void;
  /** Read at click time, so new callbacks take effect without a rebuild. */
  links: LinkClickCallbacks;
  /** Completion sources, in order; they replace the Markdown language's own (default: slash menu, links and tags). */
  completionSources?: readonly CompletionSource[];
}

/** The whole extension set of a note editor; earlier entries win at equal precedence. */
export function noteEditorExtensions(opts: EditorExtensionOptions): Extension[] {
  return [
    formatKeymap,
    codeFenceIndentation,
    keymap.of([
      ...yUndoManagerKeymap,
      ...closeBracketsKeymap,
      ...defaultKeymap,
      ...searchKeymap,
      ...completionKeymap,
      indentWithTab,
    ]),
    finishingLanguage(markdown({ base: reusingMarkdownLanguage, codeLanguages: languages, addKeymap: true })),
    viewportSyntaxHighlighting(markdownHighlightStyle),
    viewportParsing,
    frontmatterExtensions,
    codeBlockPlugin,
    autocompletion({
      override: [...(opts.completionSources ?? [slashCompletionSource, linkTagCompletionSource])],
      icons: false,
      addToOptions: [slashOptionRenderer],
      maxRenderedOptions: 60,
    }),
    closeBrackets(),
    livePreviewCompartment.of(opts.live ? livePreviewExtensions : []),
    blockHandlePlugin,
    editorTheme,
    EditorView.lineWrapping,
    drawSelection(),
    EditorState.allowMultipleSelections.of(true),
    dropCursor(),
    rectangularSelection(),
    crosshairCursor(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    indentUnit.of("  "),
    placeholder(editorPlaceholder),
    frenchSearchPhrases,
    EditorView.domEventHandlers({
      copy: (event, view) => copySelectionAsRichText(view, event, false),
      cut: (event, view) => copySelectionAsRichText(view, event, true),
      mousedown: (event, view) => linkClickHandler(event, view, opts.links),
      paste: pasteImages,
      drop: dropImages,
    }),
    keepCrlfLineEndings,
    opts.binding.extension,
    touchOnChange(opts.touch),
    exportLock,
  ];
}
