import hljs from "highlight.js/lib/core";
import { afterEach, describe, expect, test } from "vitest";
import { codeCopyButtonHtml } from "./codeCopy";
import { setImageSourceResolver } from "./imageSources";
import { codeLanguageLabel } from "./languages";
import { renderMarkdown } from "./renderer";

const chip = (tag: string) => `<span class="tag-chip" data-tag="${tag}">#${tag}</span>`;
const wiki = (target: string, alias = target) => `<a class="wikilink" data-target="${target}" href="#">${alias}</a>`;
const codeBlock = (label: string | null, codeClass: string, body: string) =>
  `<div class="code-block"><div class="code-tools">${label === null ? "" : `<span class="code-lang">${label}</span>`}` +
  `${codeCopyButtonHtml}</div><pre><code class="${codeClass}">${body}</code></pre></div>\n`;
const ext = (href: string, text = href) => `<a href="${href}" target="_blank" rel="noopener noreferrer">${text}</a>`;
const box = (checked: boolean) => `<input class="task-list-item-checkbox"${checked ? ' checked=""' : ""}type="checkbox">`;

describe("renderMarkdown", () => {
  afterEach(() => setImageSourceResolver((src) => src));

  test.each([
    // Wiki links
    ["alias after a bar", "[[Note cible | le texte]]", `<p>${wiki("Note cible", "le texte")}</p>\n`],
    ["target trimmed, alias defaults to it", "[[ Ma note ]] et [[Autre|]]", `<p>${wiki("Ma note")} et ${wiki("Autre")}</p>\n`],
    ["escaped target and text", '[[a<b"c]]', `<p>${wiki("a&lt;b&quot;c")}</p>\n`],
    ["inner text with [ stays text", "[[a[b]]", "<p>[[a[b]]</p>\n"],
    ["no ]] on the same line stays text", "[[ouvert\nsuite]]", "<p>[[ouvert\nsuite]]</p>\n"],
    ["blank or target-less inner text stays text", "[[ ]] [[|x]]", "<p>[[ ]] [[|x]]</p>\n"],
    ["many unmatched [[ then a link", "[[a [[b [[c]]", `<p>[[a [[b ${wiki("c")}</p>\n`],
    ["the first ]] closes; a lone ] inside is text of the link", "[[a]]] [[b]c]]", `<p>${wiki("a")}] ${wiki("b]c")}</p>\n`],
    // Tags
    ["tags with levels, after ( and at the start", "#projet/alpha et (#x) #a1", `<p>${chip("projet/alpha")} et (${chip("x")}) ${chip("a1")}</p>\n`],
    ["digits only, glued to a word, escaped", "#123 C#d \\#pas", "<p>#123 C#d #pas</p>\n"],
    ["trailing and doubled / are not part of the tag", "#projet/ #a//b", `<p>${chip("projet")}/ ${chip("a")}//b</p>\n`],
    ["letters and digits of any script", "#été_2024 #日本-語 #٣٤", `<p>${chip("été_2024")} ${chip("日本-語")} #٣٤</p>\n`],
    ["tag inside a heading and a list", "# Titre #t\n\n- #u", `<h1>Titre ${chip("t")}</h1>\n<ul>\n<li>${chip("u")}</li>\n</ul>\n`],
    ["an in-page link is a link, not a tag", "[voir](#intro)", '<p><a href="#intro">voir</a></p>\n'],
    // Toggles
    [
      "titled toggle with Markdown inside, title as plain text",
      ":::toggle Titre *x* <b>\n- a\n\n**gras**\n:::\napres",
      '<details class="md-toggle"><summary>Titre *x* &lt;b&gt;</summary>\n<ul>\n<li>a</li>\n</ul>\n<p><strong>gras</strong></p>\n</details>\n<p>apres</p>\n',
    ],
    ["bare opener is titled Détails", ":::toggle", '<details class="md-toggle"><summary>Détails</summary>\n</details>\n'],
    ["unclosed toggle holds the rest", ":::toggle A\nun\n\ndeux", '<details class="md-toggle"><summary>A</summary>\n<p>un</p>\n<p>deux</p>\n</details>\n'],
    [
      "unclosed toggle ends with its container",
      "> :::toggle A\n> dedans\n\ndehors",
      '<blockquote>\n<details class="md-toggle"><summary>A</summary>\n<p>dedans</p>\n</details>\n</blockquote>\n<p>dehors</p>\n',
    ],
    [
      "toggles do not nest: the first ::: closes the outer one",
      ":::toggle A\n:::toggle B\nb\n:::\napres\n:::",
      '<details class="md-toggle"><summary>A</summary>\n<details class="md-toggle"><summary>B</summary>\n<p>b</p>\n</details>\n</details>\n<p>apres\n:::</p>\n',
    ],
    ["does not interrupt a paragraph", "texte\n:::toggle X\nfin", "<p>texte\n:::toggle X\nfin</p>\n"],
    ["indented four columns is code", "    :::toggle X", "<pre><code>:::toggle X\n</code></pre>\n"],
    // Code
    ["fence without info: no label, escaped", "```\na <b> & c\n```", codeBlock(null, "hljs", "a &lt;b&gt; &amp; c\n")],
    ["capitalised word keeps its case in the class", "```Python\nx = 1\n```", codeBlock("Python", "hljs language-Python", 'x = <span class="hljs-number">1</span>\n')],
    [
      "json through highlight.js",
      '```json\n{"a": 1}\n```',
      codeBlock(
        "JSON",
        "hljs language-json",
        '<span class="hljs-punctuation">{</span><span class="hljs-attr">&quot;a&quot;</span><span class="hljs-punctuation">:</span> <span class="hljs-number">1</span><span class="hljs-punctuation">}</span>\n',
      ),
    ],
    ["shell: own highlighter, no language class", "```shell\nls -l\n```", codeBlock("Shell", "hljs", '<span class="hljs-built_in">ls</span> <span class="hljs-built_in">-l</span>')],
    ["sh: own highlighter, language class", "```sh\necho 1\n```", codeBlock("Shell", "hljs language-sh", '<span class="hljs-built_in">echo</span> <span class="hljs-number">1</span>')],
    ["unknown word shown as typed, uncoloured", "```brainfuck\n+<>\n```", codeBlock("brainfuck", "hljs", "+&lt;&gt;\n")],
    ["only the first info word counts", "```toml extra words\na = 1\n```", codeBlock("TOML", "hljs", "a = 1\n")],
    ["indented code keeps the plain output", "    <code>", "<pre><code>&lt;code&gt;\n</code></pre>\n"],
    // Task lists and tables
    [
      "task items: enabled checkboxes inside labels, the text right after the box (no blank under the strike)",
      "- [ ] à faire\n- [x] fait\n- [X] aussi",
      `<ul class="contains-task-list">\n<li class="task-list-item enabled"><label>${box(false)}à faire</label></li>\n` +
        `<li class="task-list-item enabled"><label>${box(true)}fait</label></li>\n` +
        `<li class="task-list-item enabled"><label>${box(true)}aussi</label></li>\n</ul>\n`,
    ],
    [
      "table",
      "| a | b |\n|---|---|\n| 1 | #t |",
      `<div class="md-table"><table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>${chip("t")}</td>\n</tr>\n</tbody>\n</table>\n</div>\n`,
    ],
    // Links
    ["written and bare web addresses open outside", "[site](https://a.fr/x) et http://b.fr", `<p>${ext("https://a.fr/x", "site")} et ${ext("http://b.fr")}</p>\n`],
    ["mail addresses open outside", "<mailto:a@b.fr> c@d.fr", `<p>${ext("mailto:a@b.fr")} ${ext("mailto:c@d.fr", "c@d.fr")}</p>\n`],
    ["other targets are not followed", "[doc](./notes/a.md) [p](//hote/x) [f](ftp://h/x)", "<p><a>doc</a> <a>p</a> <a>f</a></p>\n"],
    // CommonMark options
    ["typographer quotes and replacements", "\"Bonjour\" -- (c) l'été", "<p>“Bonjour” – © l’été</p>\n"],
    ["a single line feed is not a break", "a\nb", "<p>a\nb</p>\n"],
    ["raw HTML is shown as text", "<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n"],
    ["front matter is parsed as CommonMark", "---\ntitle: x\n---\ncorps", "<hr>\n<h2>title: x</h2>\n<p>corps</p>\n"],
  ])("%s", (_name, markdown, html) => {
    expect(renderMarkdown(markdown)).toBe(html);
  });

  test("attachment images resolve at render time; other sources stay as written", () => {
    setImageSourceResolver((src) => (src === "assets/a.png" ? "data:image/png;base64,QUJD" : src));
    expect(renderMarkdown("![un](assets/a.png) ![deux](assets/absent.png) ![trois](https://x.fr/i.png)")).toBe(
      '<p><img src="data:image/png;base64,QUJD" alt="un"> <img src="assets/absent.png" alt="deux"> ' +
        '<img src="https://x.fr/i.png" alt="trois"></p>\n',
    );
  });

  test("thousands of unmatched [[ stay text; a ]] on another line closes none of them", () => {
    const line = "[[x ".repeat(4000);
    const html = renderMarkdown(`${line}\n${line}]]`);
    // Only the last "[[" of the second line is closed on its own line.
    expect(html.match(/class="wikilink"/g)).toHaveLength(1);
    expect(html).toContain(wiki("x"));
  });
});

test.each([
  ["sh", "Shell"], ["CONSOLE", "Shell"], ["pwsh", "PowerShell"], ["tsx", "TypeScript"], ["golang", "Go"],
  ["c++", "C++"], ["cs", "C#"], ["kt", "Kotlin"], ["yml", "YAML"], ["docker", "Dockerfile"], ["txt", "Texte"],
  ["Brainfuck", "Brainfuck"], ["", ""],
])("codeLanguageLabel(%j) is %j", (word, label) => {
  expect(codeLanguageLabel(word)).toBe(label);
});

test("highlighting kept from an earlier rendering is the one of the same code in the same language", () => {
  const code = "def f(x):\n    return None or nil  # fin\n";
  const body = (language: string) => /<code[^>]*>([\s\S]*)<\/code>/.exec(renderMarkdown("```" + language + "\n" + code + "```\n"))![1];
  const direct = (language: string) => hljs.highlight(code, { language, ignoreIllegals: true }).value;
  expect(direct("python")).not.toBe(direct("ruby"));
  for (let round = 0; round < 2; round++) {
    expect(body("python")).toBe(direct("python"));
    expect(body("ruby")).toBe(direct("ruby"));
  }
  // Long code blocks are not kept but still coloured.
  const long = "x = 1\n".repeat(20_000);
  expect(renderMarkdown("```python\n" + long + "```\n")).toContain('<span class="hljs-number">1</span>');
});
