// A deterministic workspace of realistic notes: prose with a skewed vocabulary, headings,
// lists, tasks, links, tags with levels, tables and the odd code block.

import { seededRandom } from "../src/testing/seededRandom";

const syllables = ["ma", "ri", "to", "lé", "pon", "ca", "de", "vi", "su", "ra", "mon", "tre", "gé", "no", "li", "bar", "ès", "qui", "fo", "cha"];

export interface CorpusNote {
  id: string;
  title: string;
  archived: boolean;
  updatedAt: number;
  text: string;
}

export function makeCorpus(count: number, seed = 7): CorpusNote[] {
  const rand = seededRandom(seed);
  const vocabulary = Array.from({ length: 60000 }, (_, rank) => {
    let w = "";
    // Frequent words are short, rare ones long, as in prose.
    for (let n = Math.min(4, Math.floor(Math.log10(rank + 2))); n >= 0; n--) w += syllables[Math.floor(rand() * syllables.length)];
    return w;
  });
  // Zipf: the word of rank r is drawn with a probability close to 1/r.
  const word = () => vocabulary[Math.floor(Math.exp(rand() * Math.log(vocabulary.length))) - 1];
  const sentence = (n: number) => Array.from({ length: n }, word).join(" ");
  const tags = Array.from({ length: 120 }, (_, i) => (i % 3 === 0 ? `${word()}/${word()}` : word()));
  const pick = <T,>(xs: T[]) => xs[Math.floor(rand() * xs.length)];

  const notes: CorpusNote[] = [];
  for (let i = 0; i < count; i++) {
    const parts: string[] = [`# ${sentence(3)}`, ""];
    const paragraphs = 3 + Math.floor(rand() * 6);
    for (let p = 0; p < paragraphs; p++) {
      const r = rand();
      if (r < 0.12) parts.push(`## ${sentence(2)}`);
      else if (r < 0.24) parts.push(Array.from({ length: 4 }, () => `- ${rand() < 0.5 ? "[ ] " : ""}${sentence(6)}`).join("\n"));
      else if (r < 0.3) parts.push("| a | b |\n|---|---|\n" + Array.from({ length: 3 }, () => `| ${word()} | ${word()} |`).join("\n"));
      else if (r < 0.34) parts.push("```js\nconst total = items.reduce((a, b) => a + b.price, 0);\nconsole.log(`total: ${total}`);\n```");
      else
        parts.push(
          `${sentence(20 + Math.floor(rand() * 40))} [[${sentence(2)}]] **${word()}** _${word()}_ #${pick(tags)} ` +
            `[lien](https://exemple.fr/${word()}) \`${word()}\` ${sentence(15)}.`,
        );
      parts.push("");
    }
    notes.push({ id: `note-${i}`, title: sentence(1 + Math.floor(rand() * 3)), archived: rand() < 0.05, updatedAt: 1_700_000_000_000 + i * 1000, text: parts.join("\n") });
  }
  return notes;
}
