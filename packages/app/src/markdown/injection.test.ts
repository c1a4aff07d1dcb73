// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { setImageSourceResolver } from "./imageSources";
import { renderMarkdown } from "./renderer";

// An independent reading of the output, as the browser will parse it: anything that can run
// script or leave the page through an unchecked address is reported.
const ACTIVE_ELEMENTS = new Set([
  "script", "iframe", "frame", "frameset", "object", "embed", "applet", "style", "link", "meta", "base",
  "form", "math", "template", "portal", "noscript", "textarea", "select",
]);
const SAFE_HREF = /^(?:https?:|mailto:|#)/i;

function findActiveContent(html: string): string[] {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, "text/html");
  const problems: string[] = [];
  for (const el of doc.body.querySelectorAll("*")) {
    const tag = el.tagName.toLowerCase();
    if (ACTIVE_ELEMENTS.has(tag)) problems.push(`<${tag}>`);
    // The only SVG is the copy button's own icon.
    if (el.namespaceURI === "http://www.w3.org/2000/svg" && !el.closest("button.code-copy")) problems.push(`svg <${tag}>`);
    for (const { name, value } of el.attributes) {
      const n = name.toLowerCase();
      if (n.startsWith("on") || n === "style" || n === "srcdoc" || n === "formaction" || n === "xlink:href") problems.push(`${tag}[${n}]`);
      if (n === "href" && !SAFE_HREF.test(value.trim())) problems.push(`href=${value}`);
      if (n === "src" && !/^(?:https?:|data:image\/|assets\/|[\w./-]+$)/i.test(value.trim())) problems.push(`src=${value}`);
      if (n === "target" && !SAFE_HREF.test(el.getAttribute("href") ?? "")) problems.push(`target without safe href`);
    }
    if (tag === "input" && el.getAttribute("type") !== "checkbox") problems.push("input not a checkbox");
  }
  return problems;
}

afterEach(() => setImageSourceResolver((src) => src));

test.each([
  ["script element", "<script>alert(1)</script>"],
  ["event attribute on raw HTML", '<img src=x onerror="alert(1)"> <div onclick=alert(1)>x</div>'],
  ["inline SVG", "<svg onload=alert(1)><script>alert(2)</script></svg>"],
  ["iframe and object", '<iframe srcdoc="<script>alert(1)</script>"></iframe><object data="x.swf">'],
  ["javascript: link", "[x](javascript:alert(1)) [y](JaVaScRiPt:alert(1))"],
  ["entity-encoded javascript: link", "[x](&#106;avascript:alert(1)) [y](jav&#x09;ascript:alert(1))"],
  ["javascript: reference link", "[x][r]\n\n[r]: javascript:alert(1)"],
  ["javascript: autolink and bare text", "<javascript:alert(1)> javascript:alert(1)"],
  ["vbscript, data and file links", "[a](vbscript:msgbox) [b](data:text/html;base64,PHNjcmlwdD4=) [c](file:///etc/passwd)"],
  ["custom scheme and protocol-relative links", "[a](tolvar://x) [b](//evil.example/) [c](ftp://h/x)"],
  ["javascript: and SVG data images", "![x](javascript:alert(1)) ![y](data:image/svg+xml,<svg onload=alert(1)>)"],
  ["link title breaking out", '[x](https://a.fr "\\" onmouseover=\\"alert(1)")'],
  ["address breaking out", '[x](https://a.fr/"onmouseover="alert(1)) https://a.fr/"onclick="alert(1)'],
  ["wiki link attributes", '[[x" onmouseover="alert(1)]] [[y|<img src=x onerror=alert(1)>]]'],
  ["tag attributes", '#a"onclick=alert(1) #b<script>'],
  ["toggle title", ':::toggle "><script>alert(1)</script>\n<img src=x onerror=alert(1)>\n:::'],
  ["fence info word", '```js" onmouseover="alert(1)\nx\n```\n```<script>alert(1)</script>\ny\n```'],
  ["fence content in each highlighter", "```\n</code><script>alert(1)</script>\n```\n```sh\necho '<script>' \"</pre><svg onload=alert(1)>\" # <script>\n```\n```python\n'</code><script>alert(1)</script>'\n```\n```html\n<script>alert(1)</script>\n```"],
  ["task-list item with HTML", "- [ ] <script>alert(1)</script>\n- [x] <img src=x onerror=alert(1)>"],
  ["table cell with HTML", "| a |\n|---|\n| <iframe src=x> |"],
  ["HTML block and comment", "<div>\n<style>body{}</style>\n</div>\n\n<!-- <script>alert(1)</script> -->"],
])("%s: nothing that runs comes out", (_name, markdown) => {
  expect(findActiveContent(renderMarkdown(markdown))).toEqual([]);
});

test("an attachment that is an SVG is only ever an image source", () => {
  setImageSourceResolver(() => "data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+");
  const html = renderMarkdown("![a](assets/a.svg)");
  expect(findActiveContent(html)).toEqual([]);
  expect(html).toContain('<img src="data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9YWxlcnQoMSk+"');
});

test("the checker itself sees active content", () => {
  expect(findActiveContent('<a href="javascript:x">a</a><img src=x onerror=y><svg></svg><script></script>')).toEqual([
    "href=javascript:x",
    "img[onerror]",
    "svg <svg>",
    "<script>",
  ]);
});
