import { describe, expect, test } from "vitest";
import { ChartColumn, House } from "lucide-react";
import { foldSearch, iconChoices, iconColor, iconComponentsByName, matchIcons, parseIconValue } from "./iconChoices";

describe("icon choices", () => {
  test("82 distinct stored names, each drawn; BarChart3 and Home keep their old names", () => {
    expect(iconChoices).toHaveLength(82);
    expect(new Set(iconChoices.map((c) => c.name)).size).toBe(82);
    expect(iconComponentsByName.size).toBe(82);
    expect(iconComponentsByName.get("BarChart3")).toBe(ChartColumn);
    expect(iconComponentsByName.get("Home")).toBe(House);
    for (const c of iconChoices) expect(c.keywords, c.name).toMatch(/^[\p{Ll}\-' ]+$/u);
  });

  test.each([
    ["réseau", ["Network", "Router"]],
    ["  RESEAU ", ["Network", "Router"]],
    ["chart", ["BarChart3"]],
    ["IA", ["Sparkles", "Bot"]],
    ["coeur", []], // the ligature œ is its own letter, not o + e
    ["cœur", ["Heart"]],
    ["zzz", []],
  ])("search %j finds %j", (query, names) => {
    expect(matchIcons(query).map((c) => c.name)).toEqual(names);
  });

  test("an empty search lists every icon in order", () => {
    expect(matchIcons("").map((c) => c.name)).toEqual(iconChoices.map((c) => c.name));
    expect(foldSearch(" Éclair ")).toBe("eclair");
  });

  test.each([
    ["lucide:Flag:rouge", { kind: "icon", name: "Flag", color: "rouge" }],
    ["lucide:Flag", { kind: "icon", name: "Flag", color: undefined }],
    ["🚀", { kind: "emoji", text: "🚀" }],
    ["Lucide:Flag:rouge", { kind: "emoji", text: "Lucide:Flag:rouge" }],
  ])("value %j", (value, parsed) => {
    expect(parseIconValue(value)).toEqual(parsed);
  });

  test.each([
    ["rouge", "#E5484D"],
    ["texte", "var(--text)"],
    ["cobalt", "var(--cobalt-500)"],
    ["fuchsia", "var(--text)"],
    [undefined, "var(--text)"],
  ])("colour %j is %s", (name, color) => {
    expect(iconColor(name)).toBe(color);
  });
});
