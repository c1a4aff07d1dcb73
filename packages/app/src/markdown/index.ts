// Markdown rendering, text analysis and code-block copy: the subsystem's public face (search is in search/).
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
