/**
 * Order keys: strings that sort in display order, with room between any two, so that placing an item
 * writes one key on that item alone instead of shifting or copying its neighbours. Keys are digits in
 * base 36 read as a fraction ("i" is one half), never ending with "0"; plain string comparison sorts them.
 */

const digits = "0123456789abcdefghijklmnopqrstuvwxyz";
const digitValue = (c: string) => digits.indexOf(c);

/** A key strictly between a ("" = before everything) and b (null = after everything); a < b. */
function midpoint(a: string, b: string | null): string {
  if (b !== null) {
    let n = 0;
    while ((a[n] ?? "0") === b[n]) n++;
    if (n > 0) return b.slice(0, n) + midpoint(a.slice(n), b.slice(n));
  }
  const low = a ? digitValue(a[0]) : 0;
  const high = b !== null ? digitValue(b[0]) : digits.length;
  if (high - low > 1) return digits[Math.round((low + high) / 2)];
  if (b !== null && b.length > 1) return b[0];
  return digits[low] + midpoint(a.slice(1), null);
}

/** Just after a: the first digit that can grow grows, so a run of appends keeps the keys short. */
function after(a: string): string {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== "z") return a.slice(0, i) + digits[digitValue(a[i]) + 1];
  }
  return midpoint(a, null);
}

/**
 * A new key between two neighbours' keys (null for the start or the end). Two replicas placing an item
 * at the same spot at once would draw the same key; a few random digits at the end keep them apart, so
 * a later drop between those two items still finds room. A "before" that is not below "after" (equal
 * keys of old data) gives a key after "before".
 */
export function keyBetween(before: string | null, following: string | null, random: () => number = Math.random): string {
  const a = before ?? "";
  const b = following !== null && a < following ? following : null;
  let key = b === null && a !== "" ? after(a) : midpoint(a, b);
  // Random digits after a prefix of b could climb past b.
  while (b !== null && b.startsWith(key)) key = midpoint(key, b);
  const pick = (from: number) => digits[from + Math.floor(random() * (digits.length - from))];
  return key + pick(0) + pick(0) + pick(1);
}

/**
 * The key of the item at index i of a list written before items carried keys; all of them sort before
 * any key drawn after them, and keep room between each other.
 */
export function indexKey(i: number): string {
  return i.toString(36).padStart(4, "0") + "i";
}
