import markdownIt, { type MarkdownIt } from "markdown-it";
import taskLists from "markdown-it-task-lists";
import { codeCopyButtonHtml } from "./codeCopy";
import { escapeHtml } from "./escapeHtml";
import { highlightCode, isHighlightLanguage } from "./highlight";
import { resolveRenderedImageSrc } from "./imageSources";
import { inlineRules } from "./inlineRules";
import { codeLanguageLabel, isShellLanguage } from "./languages";
import { highlightShell } from "./shellHighlight";
import { gfmTableStart } from "./tableRule";
import { toggleRules } from "./toggleRule";
import "./markdown.css";

// Rendered notes come from files, other devices and servers, and their HTML is inserted into
// the page as markup with no content-security policy behind it: raw HTML is never
// interpreted (html: false) and only these link targets stay clickable.
const EXTERNAL_HREF = /^(?:https?|mailto):/i;

function fenceRule(md: MarkdownIt): void {
  md.renderer.rules.fence = (tokens, idx) => {
    const token = tokens[idx];
    const word = md.utils.unescapeAll(token.info).trim().split(/\s+/)[0] ?? "";
    const language = isHighlightLanguage(word) ? word : "";
    const body = isShellLanguage(word)
      ? highlightShell(token.content.replace(/\n$/, ""))
      : language
        ? highlightCode(token.content, language)
        : escapeHtml(token.content);
    const label = word ? `<span class="code-lang">${escapeHtml(codeLanguageLabel(word))}</span>` : "";
    const codeClass = language ? `hljs language-${escapeHtml(word)}` : "hljs";
    return (
      `<div class="code-block"><div class="code-tools">${label}${codeCopyButtonHtml}</div>` +
      `<pre><code class="${codeClass}">${body}</code></pre></div>\n`
    );
  };
}

function imageRule(md: MarkdownIt): void {
  const own = md.renderer.rules.image!;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    token.attrSet("src", resolveRenderedImageSrc(String(token.attrGet("src") ?? "")));
    return own(tokens, idx, options, env, self);
  };
}

function linkRule(md: MarkdownIt): void {
  md.renderer.rules.link_open = (tokens, idx, options, _env, self) => {
    const token = tokens[idx];
    const href = String(token.attrGet("href") ?? "");
    if (EXTERNAL_HREF.test(href)) {
      token.attrSet("target", "_blank");
      token.attrSet("rel", "noopener noreferrer");
    } else if (!href.startsWith("#")) {
      // Relative paths, file:, custom schemes…: shown as link text, never followed.
      token.attrs = (token.attrs ?? []).filter(([name]) => name !== "href");
    }
    return self.renderToken(tokens, idx, options);
  };
}

/**
 * A task's text starts right after its box: the blank the source has there would otherwise open the
 * done item's strike-through before its first word (the box's margin keeps them apart).
 */
function taskTextRule(md: MarkdownIt): void {
  md.core.ruler.after("github-task-lists", "task_text_start", (state) => {
    for (const token of state.tokens) {
      const children = token.children;
      if (token.type !== "inline" || !children) continue;
      for (let i = 0; i + 1 < children.length; i++) {
        const box = children[i];
        const next = children[i + 1];
        if (box.type === "html_inline" && box.content.startsWith('<input class="task-list-item-checkbox"') && next.type === "text") {
          next.content = next.content.replace(/^[ \t]+/, "");
        }
      }
    }
  });
}

/** A table sits in a box of its own that scrolls sideways when the table is wider than the page. */
function tableScrollRule(md: MarkdownIt): void {
  md.renderer.rules.table_open = (tokens, idx, options, _env, self) => `<div class="md-table">${self.renderToken(tokens, idx, options)}`;
  md.renderer.rules.table_close = (tokens, idx, options, _env, self) => `${self.renderToken(tokens, idx, options)}</div>\n`;
}

function buildRenderer(typographer: boolean): MarkdownIt {
  return markdownIt({
    html: false,
    linkify: true,
    typographer,
    breaks: false,
  })
    .use(taskLists, { enabled: true, label: true })
    .use(taskTextRule)
    .use(gfmTableStart)
    .use(tableScrollRule)
    .use(toggleRules)
    .use(fenceRule)
    .use(imageRule)
    .use(linkRule)
    .use(inlineRules);
}

/** The one markdown-it instance of the page, shared by every caller and never reconfigured. */
export const markdownRenderer: MarkdownIt = buildRenderer(true);

/** Markdown to HTML, front matter included (callers that must hide it cut it off first). */
export function renderMarkdown(markdown: string): string {
  return markdownRenderer.render(markdown);
}

let asTypedRenderer: MarkdownIt | null = null;

/**
 * Markdown to HTML with the characters as typed: no curly quotes, no dashes or symbols made of "--",
 * "(c)" and the like. For paper, which must read as the editor does.
 */
export function renderMarkdownAsTyped(markdown: string): string {
  asTypedRenderer ??= buildRenderer(false);
  return asTypedRenderer.render(markdown);
}
