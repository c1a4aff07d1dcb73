import { describe, expect, test } from "vitest";
import { appendChecklistItem, checklistProgress, listChecklist, toggleChecklistItem } from "./checklist";

const six = ["- [ ] ouvrir", "* [x] fait", "1. [X] aussi", "2) [ ] encore", "[ ] sans puce", "-[ ] collé"].join("\n");

describe("checklist lines", () => {
  test("only bullet or number, white space, then a box count", () => {
    expect(checklistProgress(six)).toEqual({ done: 2, total: 4 });
    expect(listChecklist(six)).toEqual([
      { index: 0, text: "ouvrir", done: false },
      { index: 1, text: "fait", done: true },
      { index: 2, text: "aussi", done: true },
      { index: 3, text: "encore", done: false },
    ]);
    expect(checklistProgress("")).toEqual({ done: 0, total: 0 });
    // A Windows line end leaves "\r" in the rest, which the item text trims away.
    expect(listChecklist("- [ ] a\r\n- [x] b\r\n")).toEqual([
      { index: 0, text: "a", done: false },
      { index: 1, text: "b", done: true },
    ]);
  });

  test.each([
    ["an indented dash line holding X opens, indentation kept", "intro\n   - [X] fait\n", 0, "intro\n   - [ ] fait\n"],
    ["a plus-bullet open line gets x", "+ [ ] achat", 0, "+ [x] achat"],
    ["the rank counts checklist lines only", "texte\n- [ ] a\nautre\n- [ ] b", 1, "texte\n- [ ] a\nautre\n- [x] b"],
    ["a rank past the last line changes nothing", "- [ ] a", 3, "- [ ] a"],
    ["Windows line ends stay", "- [ ] a\r\n- [ ] b\r\n", 1, "- [ ] a\r\n- [x] b\r\n"],
  ])("toggle: %s", (_name, text, index, expected) => {
    expect(toggleChecklistItem(text, index)).toBe(expected);
  });

  test.each([
    ["empty text", "", "  acheter ", "- [ ] acheter\n"],
    ["text without a final line feed", "notes", "acheter", "notes\n- [ ] acheter\n"],
    ["text with a final line feed", "notes\n", "acheter", "notes\n- [ ] acheter\n"],
    ["blank item", "notes", "   ", "notes"],
  ])("append to %s", (_name, text, item, expected) => {
    expect(appendChecklistItem(text, item)).toBe(expected);
  });
});
