import { hashOfToken } from "./searchTokens";

/** A token as met: the term it becomes (none when it becomes no term) and the field it was last counted in. */
export interface Spelling<T> {
  readonly token: string;
  term: T | undefined;
  stamp: number;
}

/**
 * The tokens met so far, found from their place in a text (`forEachTokenPlace`'s from, to and hash) rather than
 * from a string: the lookup of each of a workspace's millions of tokens allocates nothing. Tokens are kept by
 * their hash, the few that share one in a short list.
 */
export class SpellingTable<T> {
  private readonly byHash = new Map<number, Spelling<T> | Array<Spelling<T>>>();

  /** The spelling of `text`'s characters from `from` to `to`, whose hash is `hash`. */
  find(text: string, from: number, to: number, hash: number): Spelling<T> | undefined {
    const kept = this.byHash.get(hash);
    if (kept === undefined) return undefined;
    if (!Array.isArray(kept)) return spells(kept.token, text, from, to) ? kept : undefined;
    for (const spelling of kept) if (spells(spelling.token, text, from, to)) return spelling;
    return undefined;
  }

  /** Adds a token that is not in the table yet (`hash` is its `hashOfToken`). */
  add(token: string, hash: number, term: T | undefined): Spelling<T> {
    const spelling: Spelling<T> = { token, term, stamp: 0 };
    const kept = this.byHash.get(hash);
    if (kept === undefined) this.byHash.set(hash, spelling);
    else if (Array.isArray(kept)) kept.push(spelling);
    else this.byHash.set(hash, [kept, spelling]);
    return spelling;
  }

  delete(token: string, hash = hashOfToken(token)): void {
    const kept = this.byHash.get(hash);
    if (kept === undefined) return;
    if (!Array.isArray(kept)) {
      if (kept.token === token) this.byHash.delete(hash);
      return;
    }
    const rest = kept.filter((spelling) => spelling.token !== token);
    if (rest.length === 1) this.byHash.set(hash, rest[0]);
    else if (rest.length === 0) this.byHash.delete(hash);
    else this.byHash.set(hash, rest);
  }
}

function spells(token: string, text: string, from: number, to: number): boolean {
  if (token.length !== to - from) return false;
  for (let i = 0; i < token.length; i++) if (token.charCodeAt(i) !== text.charCodeAt(from + i)) return false;
  return true;
}
