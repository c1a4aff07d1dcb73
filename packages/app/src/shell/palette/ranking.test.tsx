import { describe, expect, test, vi } from "vitest";
import type { NoteRecord } from "../../store";
import { fuzzyScore } from "./fuzzyScore";
import { rankPaletteRows, recencyFactor, type PaletteCommand } from "./ranking";

describe("fuzzyScore", () => {
  test.each([
    { query: "no", text: "Nouvelle note", score: 14 / 1.13 },
    { query: "nn", text: "Nouvelle note", score: 18 / 1.13 }, // both letters start a word
    { query: "NOU", text: "nouvelle", score: (9 + 5 + 7) / 1.08 }, // case ignored, the run grows
    { query: "xyz", text: "Réunion", score: 0 },
    { query: "reu", text: "Réunion", score: 0 }, // no accent folding
    { query: "ré", text: "Réunion", score: 14 / 1.07 },
    { query: "gra", text: "Ouvrir la vue graphe ", score: (9 + 5 + 7) / 1.21 },
    { query: "b", text: "a-b", score: 9 / 1.03 },
    { query: "b", text: "a_b", score: 9 / 1.03 },
    { query: "b", text: "a/b", score: 9 / 1.03 },
    { query: "b", text: "a.b", score: 3 / 1.03 }, // a dot is not a word break
    { query: "", text: "n'importe", score: 1 },
    { query: "", text: "", score: 1 },
    { query: "a", text: "", score: 0 },
    { query: "aa", text: "a", score: 0 },
  ])("$query in $text", ({ query, text, score }) => {
    expect(fuzzyScore(query, text)).toBeCloseTo(score, 10);
  });

  test("a match broken by another letter starts its run again", () => {
    // "ab" in "axb": a (run 1, word start) 9, then x breaks the run, b (run 1) 3.
    expect(fuzzyScore("ab", "axb")).toBeCloseTo(12 / 1.03, 10);
    expect(fuzzyScore("ab", "abx")).toBeGreaterThan(fuzzyScore("ab", "axb"));
  });
});

const day = 86_400_000;
const now = Date.UTC(2026, 11, 15, 12);
let seq = 0;
const note = (title: string, updatedAt = now, archived = false): NoteRecord => ({
  id: `n${++seq}`, title, folderId: null, pinned: false, favorite: false, archived, createdAt: 0, updatedAt,
});
const command = (id: string, label: string, hint?: string): PaletteCommand => ({ id, label, hint, icon: null, run: vi.fn() });

describe("ranking", () => {
  test.each([
    { days: 0, factor: 1 },
    { days: 1, factor: 0.75 },
    { days: 3, factor: 0.625 },
    { days: 999, factor: 0.5 + 0.5 / 1000 },
    { days: -0.5, factor: 1 },
    { days: -1.5, factor: 1 }, // a clock ahead elsewhere: recent, not buried (0.5 / (1 - 1.5) would be negative)
    { days: -30, factor: 1 },
  ])("recency after $days days: $factor", ({ days, factor }) => {
    expect(recencyFactor(now - days * day, now)).toBeCloseTo(factor, 10);
  });

  test("an empty query: commands in their order, then notes by recency, 14 rows at most", () => {
    const commands = Array.from({ length: 10 }, (_, i) => command(`c${i}`, `Commande ${i}`));
    const notes = [note("Vieille", now - 30 * day), note("Hier", now - day), note("Future", now + 1.5 * day), note("Archivée", now, true), note("Récente", now - 1000), note("Autre", now - 2 * day)];
    const rows = rankPaletteRows("", notes, commands, vi.fn(), now);
    expect(rows.map((r) => r.key)).toEqual([
      `note:${notes[2].id}`, // counted as changed just now: it ties the commands, and notes come first on ties
      ...commands.map((c) => `cmd:${c.id}`),
      `note:${notes[4].id}`,
      `note:${notes[1].id}`,
      `note:${notes[5].id}`,
    ]);
  });

  test("a query ranks notes and commands together; titles, labels and hints are matched", () => {
    const onOpen = vi.fn();
    const notes = [note("Graphique des ventes"), note(""), note("Agrafeuse")];
    const commands = [command("graph", "Ouvrir la vue graphe"), command("x", "Autre chose", "graphes en option"), command("y", "Rien")];
    const rows = rankPaletteRows("gra", notes, commands, onOpen, now);
    expect(rows.map((r) => r.label)).toEqual(["Graphique des ventes", "Ouvrir la vue graphe", "Autre chose", "Agrafeuse"]);
    expect(rows[2].hint).toBe("graphes en option");
    rows[0].run();
    expect(onOpen).toHaveBeenCalledWith(notes[0].id);
  });

  test("an untitled note is listed as Sans titre but never matches a query", () => {
    const untitled = note("");
    expect(rankPaletteRows("", [untitled], [], vi.fn(), now).map((r) => r.label)).toEqual(["Sans titre"]);
    expect(rankPaletteRows("s", [untitled], [], vi.fn(), now)).toEqual([]);
  });
});
