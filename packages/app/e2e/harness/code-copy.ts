import { installCodeCopyHandler, renderMarkdown } from "../../src/markdown";

// Two code blocks (one empty) as a note view would insert them, with the page-wide handler
// installed twice, as a page entry run twice would.
document.getElementById("rendu")!.innerHTML = renderMarkdown(
  "```js\nconst a = 1;\nconsole.log(a < 2);\n```\n\n```\n```\n",
);
installCodeCopyHandler();
installCodeCopyHandler();

// Every click that reaches the page after the handler, and every mousedown, is counted, so a
// test can see that the copy button's events stop where they should.
const seen = { clicks: 0, mousedowns: 0 };
document.addEventListener("click", () => seen.clicks++);
document.addEventListener("mousedown", () => seen.mousedowns++);
Object.assign(window, { seen, ready: true });
