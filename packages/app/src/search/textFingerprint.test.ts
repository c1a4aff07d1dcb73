import { expect, test } from "vitest";
import { NoteSearchIndex, type SearchableNote } from "./noteIndex";
import { textFingerprint } from "./textFingerprint";

const texts = [
  "",
  "abc",
  "Une note assez longue pour être rangée en octets.",
  "Réunion du comité : 的一是不了人 — café, crème, ßa, ñe.",
  "Bonne idée 🎉🚀 pour le week-end, à revoir 👍.",
  "texte coupé au milieu d'un emoji \ud83c et la suite",
];

test.each(texts)("%j is told apart from one-character changes", (text) => {
  const others = [text + "x", text.slice(1), "x" + text.slice(1), text.replace(/e/, "é"), text.replace(/e/, "f"), text.split("").reverse().join("")];
  for (const other of others) if (other !== text) expect(textFingerprint(other), JSON.stringify(other)).not.toBe(textFingerprint(text));
  expect(textFingerprint(text)).toBe(textFingerprint(String(text)));
  expect(Number.isSafeInteger(textFingerprint(text))).toBe(true);
});

test("an index that drops its texts answers as one that keeps them, through edits, unchanged notes, removals and a first build's parts", () => {
  let clock = 0;
  const note = (id: string, title: string): SearchableNote => ({ id, title, updatedAt: ++clock });
  const kept = new NoteSearchIndex();
  const dropping = new NoteSearchIndex([], { dropTexts: true });
  // Its first notes' words came from another index: it never saw their texts, only their fingerprints.
  const parted = new NoteSearchIndex([], { dropTexts: true });
  const helper = new NoteSearchIndex([], { dropTexts: true });
  texts.forEach((text, n) => {
    kept.upsert(note(`n${n}`, `note ${n}`), text);
    dropping.upsert(note(`n${n}`, `note ${n}`), text);
    helper.upsert(note(`n${n}`, `note ${n}`), text);
    parted.addIndexedElsewhere(note(`n${n}`, `note ${n}`), []);
  });
  parted.mergeWords(helper.exportWords());
  const all = [kept, dropping, parted];
  const view = (index: NoteSearchIndex, query: string) => index.search(query).map((row) => ({ id: row.note.id, score: row.score }));
  const steps: Array<(index: NoteSearchIndex) => void> = [
    () => {},
    // The same text again, then one as long as the old one: only the second is re-indexed.
    (i) => i.upsert(note("n2", "note 2"), texts[2]),
    (i) => i.upsert(note("n2", "note 2"), texts[2].replace("octets", "paquet")),
    (i) => i.upsert(note("n3", "accents"), "Réunion reportée, comité 的一是"),
    (i) => i.remove("n4"),
    (i) => i.upsert(note("n4", "de retour"), "une idée revenue, octets et paquets"),
  ];
  for (const [n, step] of steps.entries()) {
    all.forEach(step);
    for (const query of ["texte", "réunion", "comité", "octets", "paquet", "la", "te", "idée", "note 2"]) {
      const expected = view(kept, query);
      expect(view(dropping, query), `after step ${n}, "${query}"`).toEqual(expected);
      expect(view(parted, query), `after step ${n}, "${query}"`).toEqual(expected);
    }
  }
  expect(view(dropping, "paquet").map((row) => row.id)).toEqual(expect.arrayContaining(["n2", "n4"]));
  expect(view(dropping, "octets").map((row) => row.id)).not.toContain("n2");
});
