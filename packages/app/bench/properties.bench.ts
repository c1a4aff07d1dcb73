// What the properties panel costs on each keystroke in a note's editor (the panel follows the note's
// text), for a note whose list property holds links, against the same note with a plain text property.
// Run: node bench/run.mjs bench/properties.bench.ts
import "fake-indexeddb/auto";
import { cpus, loadavg } from "node:os";
import { createNote, createWorkspace, frontmatterRepairs, installWorkspace, listNotes, parseFrontmatter } from "../src/store";
import { isLinkMode, noteSuggestions, suggestionQuery, suggestionsFor } from "../src/views/properties/propertyEdits";

installWorkspace(createWorkspace());

const fmt = (ms: number) => `${ms.toFixed(4)} ms`;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** The panel's work for one text: the parse, the leftover check, and each list row's suggestions. */
function panelWork(text: string, suggestions: (key: string, items: string[]) => unknown): void {
  parseFrontmatter(text);
  frontmatterRepairs(text);
  for (const entry of parseFrontmatter(text).entries) {
    if (entry.kind === "prop" && Array.isArray(entry.prop.value)) suggestions(entry.prop.key, entry.prop.value);
  }
}

function perKeystroke(head: string, suggestions: (key: string, items: string[]) => unknown): number {
  let text = `${head}Corps de la note`;
  const runs: number[] = [];
  for (let k = 0; k < 300; k++) {
    text += k % 8 === 7 ? " " : "a";
    const t0 = performance.now();
    panelWork(text, suggestions);
    runs.push(performance.now() - t0);
  }
  return median(runs);
}

console.log(`load average: ${loadavg().map((l) => l.toFixed(2)).join(" ")} (${cpus().length} cores)`);
let made = 0;
for (const count of [1000, 10000]) {
  for (; made < count; made++) createNote({ title: `Note ${made}`, content: `Texte ${made}` });
  const links = '---\nliens:\n  - "[[Note 1]]"\n  - "[[Note 2]]"\n---\n';
  // Same shape, but its items are not links: no suggestions to look for.
  const plain = '---\nmots:\n  - "Note 1"\n  - "Note 2"\n---\n';
  // The list row's field is empty while the user types in the editor.
  const now = (key: string, items: string[]) => suggestionsFor(isLinkMode(key, items, "") ? suggestionQuery("") : "", listNotes);
  const listingEveryTime = (key: string, items: string[]) =>
    isLinkMode(key, items, "") ? noteSuggestions(suggestionQuery(""), listNotes()) : [];
  const withLinks = perKeystroke(links, now);
  const reference = perKeystroke(plain, now);
  const listing = perKeystroke(links, listingEveryTime);
  console.log(
    `${count} notes, per keystroke (median of 300): link list ${fmt(withLinks)} vs plain list ${fmt(reference)} ` +
      `(×${(withLinks / reference).toFixed(2)}); listing every note each time would be ${fmt(listing)} (×${(listing / reference).toFixed(1)})`,
  );
}
