import { runInSlices } from "../store/slices";
import type { FileToImport, ImportQueue } from "./importFiles";
import type { PassContext } from "./passContext";
import type { MirrorNote } from "./storeApi";

/** A file's text that replaces its note's, the note's own text going to its history first. */
export interface FileTextForNote extends FileToImport {
  note: MirrorNote;
}

/** How many replaced texts go to the history in one write. */
export const historyBatchSize = 250;

/**
 * Files' texts replacing their notes' texts, many at a time: the notes' texts go to their history in one
 * database write per batch (a write costs about as much for one text as for hundreds), then the files'
 * texts go in, a slice of notes per workspace transaction. A note whose text changed during the history's
 * write, or that the history could not keep, goes the careful way of `keepOne`, one at a time.
 */
export class FileTexts {
  private pending: FileTextForNote[] = [];

  constructor(
    private readonly ctx: PassContext,
    private readonly imports: ImportQueue,
    /** the careful way: keeps the note's text (in its history or a note of its own) and takes the file's */
    private readonly keepOne: (item: FileTextForNote) => Promise<boolean>,
  ) {}

  /** Whether texts are batched at all: a store without a batched history keeps each on its own. */
  get batching(): boolean {
    return this.ctx.store.keepVersions !== undefined;
  }

  add(item: FileTextForNote): Promise<void> {
    this.pending.push(item);
    return this.pending.length >= historyBatchSize ? this.flush() : Promise.resolve();
  }

  async flush(): Promise<void> {
    const list = this.pending;
    this.pending = [];
    if (list.length === 0) return;
    const { store, files, report } = this.ctx;
    const appTexts = list.map(({ note }) => store.getNoteContent(note.id));
    let kept: boolean[];
    try {
      kept = await store.keepVersions!(list.map(({ note }, i) => ({ noteId: note.id, text: appTexts[i] })));
    } catch {
      kept = list.map(() => false);
    }
    const careful: FileTextForNote[] = [];
    const take = (i: number) => {
      const item = list[i];
      const note = store.getNote(item.note.id);
      if (!note || note.archived) return this.imports.add(item); // gone meanwhile: the file's news is a note of its own
      const now = store.getNoteContent(item.note.id);
      if (!kept[i] || (now !== appTexts[i] && now.trim() !== "")) return void careful.push(item);
      store.setNoteContent(item.note.id, item.text);
      files.set(item.key, { h: item.hash, m: item.file.m, s: item.file.s, n: item.note.id });
      report.notesReplaced++;
      report.appVersionsInHistory++;
    };
    // Each note is looked at again in the task that replaces its text: what the history holds is its text then.
    const clock = this.ctx.slices?.now ?? (() => performance.now());
    await runInSlices(
      list.length,
      (from, deadline) => {
        let i = from;
        const slice = () => {
          do take(i++);
          while (i < list.length && clock() < deadline);
        };
        if (store.transact) store.transact(slice);
        else slice();
        return i;
      },
      { ...this.ctx.slices },
    );
    for (const item of careful) {
      if (await this.keepOne(item)) files.set(item.key, { h: item.hash, m: item.file.m, s: item.file.s, n: item.note.id });
      else this.imports.add(item);
    }
  }
}
