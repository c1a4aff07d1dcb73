/**
 * A repeatable stream of numbers in [0, 1) for tests and benchmarks: a linear congruential generator, the
 * same seed giving the same stream on every machine.
 */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}
