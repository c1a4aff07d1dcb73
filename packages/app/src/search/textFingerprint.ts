// What an index that keeps no texts remembers of each to tell an unchanged text from an edited one: its length
// and two independent 32-bit hashes of its UTF-16 units, 53 bits of them in one number. Two different texts of
// the same length are taken for the same one about once in 2^53.

export function textFingerprint(text: string): number {
  let a = 0x811c9dc5 | 0;
  let b = 0x9747b28c | 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    a = Math.imul(a ^ unit, 0x01000193);
    b = Math.imul(b ^ unit, 0x5bd1e995);
    b ^= b >>> 15;
  }
  // 32 bits of one and 21 of the other: exact in a double.
  return (a >>> 0) * 0x200000 + (b >>> 11);
}
