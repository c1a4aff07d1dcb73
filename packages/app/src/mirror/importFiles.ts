import { runInSlices, type SlicePace } from "../store/slices";
import { textPieceChars } from "../store/textPieces";
import { FolderChains } from "./folderChain";
import { titleFromFileName } from "./naming";
import { baseName, dirSegments, type PassContext } from "./passContext";
import type { MirrorFileRecord } from "./records";
import type { ScannedFile } from "./walk";

/** A file read for a note of its own: where it is, its text and that text's hash. */
export interface FileToImport {
  key: string;
  file: ScannedFile;
  text: string;
  hash: string;
}

/**
 * Files that become notes: each titled by its name, in the folder chain of its directories (made as needed).
 * They go in in slices, a workspace transaction each, with the page's turn between them: a folder of
 * thousands of files never freezes the window. A slice's files get their records in the same task as their
 * notes, and the records are stored then, so a pass stopped between slices leaves every file either a note
 * with its record or neither: the next pass imports what is missing and nothing twice. A file too long for
 * one task goes in on its own, a piece of its text at a time (`importInPieces`), on the same terms.
 */
export async function importFiles(ctx: PassContext, list: FileToImport[], pace?: SlicePace): Promise<void> {
  let from = 0;
  while (from < list.length) {
    let long = from;
    while (long < list.length && !inPieces(ctx, list[long])) long++;
    if (long > from) await importInSlices(ctx, list.slice(from, long), pace);
    if (long === list.length) return;
    await importInPieces(ctx, list[long]);
    from = long + 1;
  }
}

/** Texts longer than this (UTF-16 units) go into their note a piece at a time, where the store can. */
export const longTextChars = 2 * textPieceChars;

function inPieces(ctx: PassContext, item: FileToImport): boolean {
  return item.text.length > longTextChars && ctx.store.createNoteInPieces !== undefined;
}

/**
 * One file whose text is too long for one task: its note is made a piece at a time, and its record is set
 * and stored in the task that makes the note, as for a slice's files.
 */
async function importInPieces(ctx: PassContext, { key, file, text, hash }: FileToImport): Promise<void> {
  const { store, files } = ctx;
  await store.createNoteInPieces!({
    content: text,
    place: () => ({
      title: titleFromFileName(baseName(file.path)),
      folderId: new FolderChains(store, ctx.key).ensure(dirSegments(file.path)),
    }),
    made: (id) => {
      const record = { h: hash, m: file.m, s: file.s, n: id };
      files.set(key, record);
      ctx.memo?.hashes.set(id, hash);
      ctx.saveRecords([[key, record]]);
    },
  });
}

async function importInSlices(ctx: PassContext, list: FileToImport[], pace?: SlicePace): Promise<void> {
  const { store, files } = ctx;
  const clock = ctx.slices?.now ?? (() => performance.now());
  await runInSlices(list.length, (from, deadline) => {
    let i = from;
    const made: [string, string][] = [];
    const recorded: [string, MirrorFileRecord][] = [];
    const slice = () => {
      // Folders are looked up afresh for each slice: one may have been removed or renamed meanwhile.
      const chains = new FolderChains(store, ctx.key);
      do {
        const { key, file, text, hash } = list[i++];
        const folderId = chains.ensure(dirSegments(file.path));
        const id = store.createNote({ title: titleFromFileName(baseName(file.path)), content: text, folderId });
        const record = { h: hash, m: file.m, s: file.s, n: id };
        files.set(key, record);
        recorded.push([key, record]);
        made.push([id, hash]);
      } while (i < list.length && clock() < deadline);
    };
    if (store.transact) store.transact(slice);
    else slice();
    // Each new note's text is the file's, whose hash is known: the writes step need not hash it again (the
    // memo's observers have run with the transaction, so these entries describe the texts as they are now).
    for (const [id, hash] of made) ctx.memo?.hashes.set(id, hash);
    ctx.saveRecords(recorded);
    return i;
  }, { ...ctx.slices, pace: pace ?? ctx.slices?.pace });
}

/** How long files read for new notes wait for others to join them (ms): the first show at once. */
const gatherMs = 100;

/**
 * New notes from files as the pass reads them: the first file read goes in at once, later ones gather for a
 * moment and go in together, so a large folder shows its notes while it is still being read. The reads go on
 * while a batch goes in slice by slice; the batches themselves go in one after the other.
 */
export class ImportQueue {
  private pending: FileToImport[] = [];
  private last = -Infinity;
  private going: Promise<void> = Promise.resolve();
  private busy = false;
  /** Shared by the batches: each starts at the pace the one before found, not from a single note. */
  private readonly pace: SlicePace = { forItems: 0 };
  /** files imported so far */
  imported = 0;

  constructor(private readonly ctx: PassContext) {}

  add(item: FileToImport): void {
    this.pending.push(item);
  }

  /** Starts importing what waits when the last batch was a while ago and has gone in; never waits itself. */
  startIfDue(): void {
    // A batch that fails leaves the chain failed: finish() reports it, and nothing after it goes in.
    if (!this.busy && this.pending.length > 0 && performance.now() - this.last >= gatherMs) this.start().catch(() => undefined);
  }

  /** Imports everything still waiting; settles once every batch has gone in (rejects if one failed). */
  async finish(): Promise<void> {
    await this.start();
  }

  private start(): Promise<void> {
    const list = this.pending;
    this.pending = [];
    this.busy = true;
    this.going = this.going.then(async () => {
      try {
        if (list.length > 0) await importFiles(this.ctx, list, this.pace);
        this.imported += list.length;
      } finally {
        this.last = performance.now();
        this.busy = false;
      }
    });
    return this.going;
  }
}
