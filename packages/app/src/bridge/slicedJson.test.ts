import { describe, expect, it, vi } from "vitest";
import { seededRandom } from "../testing/seededRandom";
import { isLarge, jsonParts } from "./slicedJson";

/** The parts joined, as the host reassembles them. */
async function joined(value: unknown, options: Parameters<typeof jsonParts>[1]): Promise<string> {
  let text = "";
  for await (const part of jsonParts(value, options)) text += part;
  return text;
}

const channelLike = { id: 7, toJSON: () => ({ __tolvarChannel__: 7 }) };
const pair = "\u{1F600}"; // two UTF-16 units

// Slices of a few units, so that every boundary case of a real call's 256 Ki units is reached.
const cases: [string, unknown][] = [
  ["plain values", { a: 1, b: "x", c: true, d: null, e: [1, 2, 3] }],
  ["what JSON leaves out or turns to null", { u: undefined, f: () => 1, list: [undefined, () => 1, NaN, Infinity], n: -0 }],
  ["escapes and control characters", { text: 'guillemets " et \\ barre\n\t\u0001 fin', "clé \"é\"": "é" }],
  ["a surrogate pair on every possible cut", { text: `ab${pair}cd${pair}${pair}e`.repeat(5) }],
  ["lone surrogates stay escaped", { text: "a\ud800b\udc00c".repeat(4) + "\ud83d" }],
  ["toJSON, as a channel among the arguments", { on: channelLike, when: new Date(0), nested: [channelLike, { c: channelLike }] }],
  ["empty containers", { a: [], o: {}, s: "", deep: [[[]], [{}]] }],
  ["a batch of files", { files: Array.from({ length: 40 }, (_, i) => ({ path: `d/n${i}.md`, text: `# Note ${i}\n\nÉté.` })) }],
  ["a long array of bytes", { data: Array.from({ length: 300 }, (_, i) => (i * 37) % 256) }],
  ["one large text among small ones", { files: [{ path: "a", text: "x" }, { path: "b", text: "été ".repeat(50) }, { path: "c", text: "y" }] }],
  ["a top-level array and string", ["a".repeat(40), [1, [2, "b".repeat(33)]]]],
];

describe("jsonParts", () => {
  it.each(cases)("joined, give JSON.stringify's text: %s", async (_, value) => {
    for (const slice of [4, 7, 16]) {
      expect(await joined(value, { slice, pause: async () => {} })).toBe(JSON.stringify(value));
    }
  });

  it("gives the same text for random documents, cut anywhere", async () => {
    const random = seededRandom(31);
    const alphabet = ["a", "é", '"', "\\", "\n", pair, "\ud800", "\u0000", " "];
    const text = () => Array.from({ length: Math.floor(random() * 30) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
    const value = (depth: number): unknown => {
      const pick = random();
      if (depth > 3 || pick < 0.35) return pick < 0.15 ? Math.floor(random() * 1e6) / 7 : text();
      if (pick < 0.7) return Array.from({ length: Math.floor(random() * 6) }, () => value(depth + 1));
      return Object.fromEntries(Array.from({ length: Math.floor(random() * 5) }, (_, i) => [`k${i}${text().slice(0, 3)}`, value(depth + 1)]));
    };
    for (let round = 0; round < 200; round++) {
      const doc = { round, body: value(0) };
      expect(await joined(doc, { slice: 1 + (round % 13), pause: async () => {} })).toBe(JSON.stringify(doc));
    }
  });

  it("pauses between slices: no stretch of work between two pauses is much longer than one slice", async () => {
    const batch = { files: Array.from({ length: 2_000 }, (_, i) => ({ path: `d/n${i}.md`, text: "du texte ".repeat(10) })) };
    const big = { path: "grande.md", text: "Une ligne accentuée : été.\n".repeat(4_000) };
    const stringify = JSON.stringify;
    for (const value of [batch, big]) {
      const total = stringify(value).length;
      // The work done is what JSON.stringify turns out; it is counted between pauses.
      let stretch = 0;
      const stretches: number[] = [];
      const spy = vi.spyOn(JSON, "stringify").mockImplementation((...args: Parameters<typeof stringify>) => {
        const out = stringify(...args);
        stretch += out?.length ?? 0;
        return out;
      });
      try {
        const text = await joined(value, { slice: 4_096, pause: async () => void (stretches.push(stretch), (stretch = 0)) });
        expect(text.length).toBe(total);
      } finally {
        spy.mockRestore();
      }
      stretches.push(stretch);
      expect(stretches.length).toBeGreaterThanOrEqual(Math.floor(total / 4_096));
      expect(Math.max(...stretches)).toBeLessThanOrEqual(2 * 4_096);
    }
  });

  it("makes each part only when it is asked for", async () => {
    let reached = 0;
    const value = {
      files: Array.from({ length: 5_000 }, (_, i) => ({ path: `d/n${i}.md`, text: "du texte ".repeat(10) })),
      tail: { toJSON: () => ++reached },
    };
    const parts = jsonParts(value, { slice: 4_096, pause: async () => {} });
    let taken = "";
    for (let i = 0; i < 3; i++) taken += ((await parts.next()).value as string) ?? "";
    expect(taken.length).toBeLessThanOrEqual(3 * 2 * 4_096);
    expect(reached).toBe(0);
    for (let next = await parts.next(); !next.done; next = await parts.next()) taken += next.value;
    expect(reached).toBe(1);
    expect(taken).toBe(JSON.stringify({ ...value, tail: 1 }));
  });

  it("tells a call worth slicing from a small one, stopping early on large ones", () => {
    expect(isLarge({ cmd: "x", path: "a.md" }, 64)).toBe(false);
    expect(isLarge({ text: "x".repeat(65) }, 64)).toBe(true);
    expect(isLarge({ files: Array.from({ length: 1e6 }, () => ({ p: "a" })) }, 64)).toBe(true);
  });
});
