import type { StoredNotes } from "./noteIndex";
import { textFingerprint } from "./textFingerprint";

/**
 * What the stored word index holds of each note, to tell, note by note, which ones it holds as they are now:
 * their words need not be indexed again. A note is the same when its title, its text's length and its text's
 * fingerprint are; the notes never met are those removed since.
 */
export class StoredNoteTable {
  private readonly at = new Map<string, number>();
  private readonly tagStarts: Int32Array;
  private readonly unmet: Set<string>;

  constructor(private readonly notes: StoredNotes) {
    this.tagStarts = new Int32Array(notes.ids.length + 1);
    notes.ids.forEach((id, i) => {
      this.at.set(id, i);
      this.tagStarts[i + 1] = this.tagStarts[i] + notes.tagCounts[i];
    });
    this.unmet = new Set(notes.ids);
  }

  get size(): number {
    return this.at.size;
  }

  /**
   * Notes the note as met; answers its stored tags when the stored index holds it with this title and text,
   * null when it does not hold it as it is.
   */
  meet(id: string, title: string, text: string): string[] | null {
    this.unmet.delete(id);
    const i = this.at.get(id);
    if (i === undefined) return null;
    const { titles, lengths, fingerprints, tags } = this.notes;
    if (titles[i] !== title || lengths[i] !== text.length || fingerprints[i] !== textFingerprint(text)) return null;
    return tags.slice(this.tagStarts[i], this.tagStarts[i + 1]);
  }

  /** The stored notes not met so far. */
  unmetIds(): string[] {
    return [...this.unmet];
  }
}
