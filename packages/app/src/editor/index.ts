export { NoteEditor, type NoteEditorProps } from "./NoteEditor";
export { createNoteEditor, type NoteEditorInstance, type NoteEditorSetup } from "./createNoteEditor";
export { livePreviewCompartment, noteEditorExtensions, editorPlaceholder } from "./extensions";
export { toggleInlineFormat } from "./inlineFormat";
export { copySelectionAsRichText } from "./richCopy";
export { frontmatterField, frontmatterDecorations, frontmatterEnd } from "./frontmatter";
export { editorTheme, markdownHighlightStyle } from "./theme";
export { livePreviewExtensions, livePreviewField, buildLivePreviewDecorations } from "./livePreview";
export { hiddenMarkNodes } from "./inlinePreview";
export { liveWikiLinkPattern, liveTagPattern } from "./livePatterns";
export {
  openTogglesField,
  toggleToggleEffect,
  openToggleEffect,
  isToggleOpen,
  isToggleCollapsed,
  toggleHeadPattern,
} from "./toggles";
export { RenderedBlockWidget, copyRichText, blockSelectionPlugin } from "./renderedBlocks";
export { selectCellRange, clearCellSelection, cellText, installTableCellListeners } from "./tableCells";
export { codeBlockPlugin, codeBlockDecorations, CodeLanguagePickerWidget, codeLanguageChoices } from "./codeBlocks";
export { getImageFiles, insertImages, imageFileToMarkdown, maxImageSide, maxImageBytes } from "./images";
export { computeBlocks, blockAtLine, insideCollapsedToggle, type Block } from "./blockModel";
export { moveBlock, renumberOrderedLists } from "./blockMoves";
export { blockHandlePlugin } from "./blockHandle";
export { slashCompletionSource, slashOptionRenderer, slashCommands, slashSections } from "./slashCommands";
export { linkTagCompletionSource } from "./linkTagCompletion";
