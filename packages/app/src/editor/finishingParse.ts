import { Language, LanguageSupport } from "@codemirror/language";
import { Parser, type Input, type PartialParse, type Tree, type TreeFragment } from "@lezer/common";

/**
 * A language whose incremental parses go on to where the old tree reaches instead of stopping
 * where the editor asks them to, when that costs little.
 *
 * The editor stops a parse when its time for a keystroke runs out, and keeps a parse within the
 * screen and some way past it. A stopped parse keeps a tree that ends there; for a language nested
 * in a fenced code block, the old tree of the rest of the block up to where the last parse got is
 * then lost, and the next parses (in the background, over many keystrokes) parse that part of a
 * block of thousands of lines again from scratch. Up to where an old tree reaches, apart from the
 * small gaps of the changes, the rest of a parse is mostly reused subtrees, so it goes on there
 * for a short grace past the asked stop and usually gets to the old tree's end; a parse that finds
 * little to reuse (a comment opened at the top of a long block) stops once the grace is used up,
 * no earlier than it was asked to.
 */
export function finishingLanguage(support: LanguageSupport): LanguageSupport {
  const { language } = support;
  return new LanguageSupport(new Language(language.data, new FinishingParser(language.parser), [], language.name), support.support);
}

/** Milliseconds a parse may work past the stop it was asked for. */
const defaultGraceMs = 8;
/** Text not covered by the old tree (the changes) up to which a stop is still moved on. */
const smallGap = 16_384;

/** Trees of stopped parses: where each is valid to, in its own positions (a tree may reach further). */
const validTo = new WeakMap<Tree, number>();

export class FinishingParser extends Parser {
  constructor(
    readonly inner: Parser,
    readonly graceMs = defaultGraceMs,
  ) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const parse = this.inner.startParse(input, fragments, ranges);
    const reach = ranges.length === 1 ? oldTreeReach(fragments, ranges[0]) : ranges[0].from;
    return new FinishingParse(parse, reach, ranges[0].from, ranges[ranges.length - 1].to, this.graceMs);
  }
}

/**
 * How far from the start of `range` the fragments cover it, gaps of at most `smallGap` in all
 * allowed, each fragment counting only where its tree is valid.
 */
function oldTreeReach(fragments: readonly TreeFragment[], range: { from: number; to: number }): number {
  let reach = range.from;
  let gap = 0;
  for (const f of fragments) {
    const end = Math.min(f.to, (validTo.get(f.tree) ?? Infinity) - f.offset, range.to);
    if (end <= reach) continue;
    if (f.from > reach) {
      gap += f.from - reach;
      if (gap > smallGap) break;
    }
    reach = end;
  }
  return reach;
}

/** A parse told to stop at the old tree's reach when asked for less, and at the asked stop once its grace is used up. */
class FinishingParse implements PartialParse {
  /** The stop asked for, and the one the inner parse has (none: it parses to the end). */
  private asked: number | null = null;
  private given: number | null = null;
  private graceEnd = 0;
  private graceOver = false;

  constructor(
    private readonly inner: PartialParse,
    private readonly reach: number,
    private readonly start: number,
    private readonly end: number,
    private readonly graceMs: number,
  ) {}

  get parsedPos(): number {
    return this.inner.parsedPos;
  }

  get stoppedAt(): number | null {
    return this.given;
  }

  stopAt(pos: number): void {
    this.asked = pos;
    this.give(pos < this.reach && !this.graceOver ? this.reach : pos);
  }

  advance(): Tree | null {
    if (this.asked !== null && this.given !== this.asked && !this.graceOver && this.inner.parsedPos >= this.asked) {
      // The grace counts from where the asked stop would have ended the parse.
      if (!this.graceEnd) this.graceEnd = Date.now() + this.graceMs;
      else if (Date.now() >= this.graceEnd) {
        this.graceOver = true;
        this.give(Math.max(this.asked, this.inner.parsedPos));
      }
    }
    const tree = this.inner.advance();
    if (tree && this.given !== null) validTo.set(tree, this.given - this.start);
    return tree;
  }

  /** A stop for the inner parse: never a later one than it has; none at or past the input's end. */
  private give(pos: number): void {
    if (this.given === null ? pos >= this.end : pos >= this.given) return;
    this.given = pos;
    this.inner.stopAt(pos);
  }
}
