// The editor's one road from Markdown to HTML (copy, rendered blocks).
export { renderMarkdown } from "../markdown";
