/** Characters after which a match starts a word: it scores more, as a typed initial usually means one. */
const wordBreak = /[\s\-_/]/;

/**
 * How well a query matches a text as a subsequence, 0 for no match: consecutive matches grow the score,
 * matches at word starts add more, and longer texts weigh a little less. Letter case is ignored, accents
 * are not (typing "e" does not find "é").
 */
export function fuzzyScore(query: string, text: string): number {
  const q = query.toLowerCase();
  if (q === "") return 1;
  const t = text.toLowerCase();
  let matched = 0;
  let score = 0;
  let run = 0;
  for (let i = 0; i < t.length && matched < q.length; i++) {
    if (t[i] === q[matched]) {
      run += 1;
      score += 1 + 2 * run;
      if (i === 0 || wordBreak.test(t[i - 1])) score += 6;
      matched += 1;
    } else {
      run = 0;
    }
  }
  if (matched < q.length) return 0;
  return score / (1 + 0.01 * text.length);
}
