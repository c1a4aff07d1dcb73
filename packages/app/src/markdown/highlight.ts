import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import c from "highlight.js/lib/languages/c";
import cpp from "highlight.js/lib/languages/cpp";
import csharp from "highlight.js/lib/languages/csharp";
import css from "highlight.js/lib/languages/css";
import dockerfile from "highlight.js/lib/languages/dockerfile";
import go from "highlight.js/lib/languages/go";
import java from "highlight.js/lib/languages/java";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import kotlin from "highlight.js/lib/languages/kotlin";
import markdown from "highlight.js/lib/languages/markdown";
import php from "highlight.js/lib/languages/php";
import plaintext from "highlight.js/lib/languages/plaintext";
import python from "highlight.js/lib/languages/python";
import ruby from "highlight.js/lib/languages/ruby";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import swift from "highlight.js/lib/languages/swift";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import yaml from "highlight.js/lib/languages/yaml";

// The core build with a fixed set keeps the page small; aliases ("sh", "html", "yml"…)
// come with each language definition.
const registered = {
  bash, c, cpp, csharp, css, dockerfile, go, java, javascript, json, kotlin,
  markdown, php, plaintext, python, ruby, rust, sql, swift, typescript, xml, yaml,
};
for (const [name, language] of Object.entries(registered)) hljs.registerLanguage(name, language);

/** Whether highlight.js knows the word, by name or alias, in any case. */
export function isHighlightLanguage(word: string): boolean {
  return word !== "" && hljs.getLanguage(word) !== undefined;
}

// The same code blocks are rendered again and again (the editor's rendered blocks after each
// change around them, the hover card, the PDF export), and highlighting is the costliest part
// of rendering; its output depends only on the code and the language, so recent answers are
// kept, within a bound on their total size.
const kept = new Map<string, string>();
let keptChars = 0;
const keptCharsMax = 4_000_000;
const keptCodeMax = 100_000;

/** Coloured HTML for code in a known language; illegal syntax is tolerated, never thrown. */
export function highlightCode(code: string, language: string): string {
  if (code.length > keptCodeMax) return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  const key = `${language}\u0000${code}`;
  const known = kept.get(key);
  if (known !== undefined) {
    kept.delete(key);
    kept.set(key, known);
    return known;
  }
  const html = hljs.highlight(code, { language, ignoreIllegals: true }).value;
  kept.set(key, html);
  keptChars += key.length + html.length;
  for (const [oldKey, oldHtml] of kept) {
    if (keptChars <= keptCharsMax) break;
    kept.delete(oldKey);
    keptChars -= oldKey.length + oldHtml.length;
  }
  return html;
}
