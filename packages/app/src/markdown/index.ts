// Markdown rendering, text analysis, search and code-block copy: the subsystem's public face.
export { renderMarkdown, renderMarkdownAsTyped, markdownRenderer } from "./renderer";
export { escapeHtml } from "./escapeHtml";
export { codeLanguageLabel, languageLabels, shellLanguages } from "./languages";
export { highlightShell } from "./shellHighlight";
export { setImageSourceResolver, type ImageSourceResolver } from "./imageSources";
export {
  codeCopyButtonHtml,
  copyIconSvg,
  checkIconSvg,
  copyFeedbackMs,
  copyText,
  showCopyFeedback,
  installCodeCopyHandler,
} from "./codeCopy";
export {
  wikiLinkPattern,
  tagPattern,
  headingPattern,
  stripCode,
  extractWikiLinks,
  extractTags,
  extractHeadings,
  noteExcerpt,
  matchSnippet,
  type HeadingEntry,
} from "./analysis";
export { parseSearchQuery, type ParsedSearchQuery } from "./searchQuery";
export { buildTagTreeFrom, type TagTreeNode } from "./tagTree";
export { NoteSearchIndex, searchResultLimit, type SearchResult, type SearchOptions, type SearchableNote } from "./noteIndex";
