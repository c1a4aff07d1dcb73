/**
 * Random identifiers for notes, folders and boards.
 *
 * `crypto.randomUUID` only exists in secure contexts: a page served over plain http from another machine
 * lacks it while still offering `crypto.getRandomValues`, so the v4 UUID is then built from random bytes
 * rather than failing every creation.
 */
export function newId(): string {
  const c: Crypto | undefined = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return uuidV4FromBytes(randomBytes(16, c));
}

function randomBytes(n: number, c: Crypto | undefined): Uint8Array {
  const bytes = new Uint8Array(n);
  if (c && typeof c.getRandomValues === "function") return c.getRandomValues(bytes);
  // No Web Crypto at all (very old engines): identifiers still need to be distinct, not secret.
  for (let i = 0; i < n; i++) bytes[i] = Math.floor(Math.random() * 256);
  return bytes;
}

/** Formats 16 random bytes as a version-4, variant-1 UUID. */
export function uuidV4FromBytes(bytes: Uint8Array): string {
  const b = Uint8Array.from(bytes.subarray(0, 16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
