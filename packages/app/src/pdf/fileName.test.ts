import { describe, expect, it } from "vitest";
import { escapePdfHtml, pdfFileName } from "./fileName";

describe("pdfFileName", () => {
  it.each([
    ["a/b: c", "a-b- c"],
    ["   ", "note"],
    ["", "note"],
    ['Q\\1 * "plan" <v2>|?', "Q-1 - -plan- -v2---"],
    ["  Réunion\t d'équipe \n ", "Réunion d'équipe"],
    ["Compte rendu — été", "Compte rendu — été"],
  ])("%j gives %j", (title, name) => {
    expect(pdfFileName(title)).toBe(name);
  });
});

describe("escapePdfHtml", () => {
  it("escapes the ampersand first, so entities are not escaped twice", () => {
    expect(escapePdfHtml(`<b class="x">R&D</b> &lt;`)).toBe("&lt;b class=&quot;x&quot;&gt;R&amp;D&lt;/b&gt; &amp;lt;");
  });
});
