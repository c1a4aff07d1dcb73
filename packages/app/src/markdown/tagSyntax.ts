// One definition of what a tag looks like, shared by the renderer's chips and the extractor,
// so a rendered chip always names a tag that extraction (and so search) knows.

const TAG_CHAR = String.raw`[\p{L}\p{M}\p{Nd}_\-]`;

/** A tag: one or more segments of letters, digits, "_" or "-", joined by single "/". */
export const TAG_BODY = String.raw`${TAG_CHAR}+(?:\/${TAG_CHAR}+)*`;

const digitsOnly = /^\p{Nd}+$/u;

/** A run of digits alone ("#12") is a number, not a tag. */
export function isTagName(candidate: string): boolean {
  return candidate !== "" && !digitsOnly.test(candidate);
}
