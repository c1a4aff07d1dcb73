// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { familyList, fromFirstPresent, installedFamilies, parseFamilies, trimFontStacks, type FontMeasure } from "./fontStacks";

/**
 * A made-up machine's measure: a list's text takes the width of the first family of the list that
 * `installed` names (an alias maps a family onto another's face), or of its generic fallback. Keeps the
 * lists it was asked to measure.
 */
function fakeMeasure(installed: Record<string, string>) {
  const widths: Record<string, number> = { monospace: 600, serif: 500 };
  const faceWidth = (face: string) => widths[face] ?? 400 + face.length;
  const asked: string[][] = [];
  const measure: FontMeasure = (lists) => {
    asked.push([...lists]);
    return lists.map((list) => {
      const face = parseFamilies(list).map((f) => installed[f] ?? (f in widths ? f : null)).find((f) => f !== null);
      return faceWidth(face ?? "serif");
    });
  };
  return { measure, asked };
}

describe("parseFamilies and familyList", () => {
  const cases: [string, string, string[]][] = [
    ["quoted and bare names", `"Neue Haas Grotesk Text Pro", 'Helvetica Neue', Helvetica, sans-serif`, ["Neue Haas Grotesk Text Pro", "Helvetica Neue", "Helvetica", "sans-serif"]],
    ["spaces around commas", ` Arial ,  monospace `, ["Arial", "monospace"]],
    ["a comma and a quote inside a quoted name", `"A, B", "C\\"D", serif`, ["A, B", `C"D`, "serif"]],
    ["a bare name of several words", `Liberation Sans, sans-serif`, ["Liberation Sans", "sans-serif"]],
    ["empty", ``, []],
  ];
  test.each(cases)("%s", (_, stack, families) => {
    expect(parseFamilies(stack)).toEqual(families);
    expect(parseFamilies(familyList(families))).toEqual(families);
  });

  test("generic names stay bare, the others are quoted", () => {
    expect(familyList(["Helvetica", "Arial", "sans-serif", "ui-monospace"])).toBe(`"Helvetica", "Arial", sans-serif, ui-monospace`);
  });
});

describe("fromFirstPresent", () => {
  const stack = ["Neue Haas", "Helvetica Neue", "Helvetica", "Arial", "sans-serif"];
  // [case, families present, stack kept]
  const cases: [string, string[], string[]][] = [
    ["the leading missing families go", ["Helvetica", "Arial"], ["Helvetica", "Arial", "sans-serif"]],
    ["a missing family after the first present one stays", ["Helvetica Neue"], ["Helvetica Neue", "Helvetica", "Arial", "sans-serif"]],
    ["the first family present: the whole stack", ["Neue Haas"], stack],
    ["none present: from the generic name", [], ["sans-serif"]],
  ];
  test.each(cases)("%s", (_, present, kept) => {
    expect(fromFirstPresent(stack, (f) => present.includes(f))).toEqual(kept);
  });

  test("no family present and no generic name: the whole stack", () => {
    expect(fromFirstPresent(["A", "B"], () => false)).toEqual(["A", "B"]);
  });
});

describe("installedFamilies", () => {
  // [case, the machine's families (name: face), family probed, present?]
  const cases: [string, Record<string, string>, string, boolean][] = [
    ["a missing family", { Helvetica: "Nimbus Sans" }, "Neue Haas Grotesk Text Pro", false],
    ["an installed family", { Helvetica: "Nimbus Sans" }, "Helvetica", true],
    ["an alias of the monospace generic's own face", { "Bitstream Vera Sans Mono": "monospace" }, "Bitstream Vera Sans Mono", true],
    ["an alias of the serif generic's own face", { Times: "serif" }, "Times", true],
  ];
  test.each(cases)("%s", (_, machine, family, present) => {
    expect(installedFamilies([family], fakeMeasure(machine).measure).has(family)).toBe(present);
  });

  test("several families are told apart in one measure", () => {
    const fake = fakeMeasure({ Helvetica: "Nimbus Sans", Arial: "Liberation Sans" });
    const found = installedFamilies(["Neue Haas", "Helvetica", "Helvetica Neue", "Arial"], fake.measure);
    expect([...found]).toEqual(["Helvetica", "Arial"]);
    expect(fake.asked).toHaveLength(1);
  });
});

describe("trimFontStacks", () => {
  afterEach(() => {
    document.documentElement.removeAttribute("style");
  });

  const text = `"Neue Haas Grotesk Text Pro", "Helvetica Neue", Helvetica, Arial, sans-serif`;
  const display = `"Neue Haas Grotesk Display Pro", "Neue Haas Grotesk Text Pro", Helvetica, sans-serif`;

  function rootWithStacks(): HTMLElement {
    const root = document.documentElement;
    root.style.setProperty("--font-text", text);
    root.style.setProperty("--font-sans", display);
    root.style.setProperty("--font-mono", `"Missing Mono", monospace`);
    return root;
  }

  test("each stack starts at its first family installed; other variables are left alone", () => {
    const root = rootWithStacks();
    const fake = fakeMeasure({ Helvetica: "Nimbus Sans", Arial: "Liberation Sans" });
    trimFontStacks(root, fake.measure);
    expect(root.style.getPropertyValue("--font-text")).toBe(`"Helvetica", "Arial", sans-serif`);
    expect(root.style.getPropertyValue("--font-sans")).toBe(`"Helvetica", sans-serif`);
    expect(root.style.getPropertyValue("--font-mono")).toBe(`"Missing Mono", monospace`);
    // one measure, of the two generics and of each family before a stack's generic name, with each of them
    const probed = new Set(fake.asked[0].slice(2).map((list) => parseFamilies(list)[0]));
    expect(fake.asked).toHaveLength(1);
    expect(probed).toEqual(new Set(["Neue Haas Grotesk Text Pro", "Helvetica Neue", "Helvetica", "Arial", "Neue Haas Grotesk Display Pro"]));
  });

  test("a machine with the first choices keeps the stacks as written", () => {
    const root = rootWithStacks();
    trimFontStacks(root, fakeMeasure({ "Neue Haas Grotesk Text Pro": "NHG Text", "Neue Haas Grotesk Display Pro": "NHG Display" }).measure);
    expect(root.style.getPropertyValue("--font-text")).toBe(text);
    expect(root.style.getPropertyValue("--font-sans")).toBe(display);
  });
});
