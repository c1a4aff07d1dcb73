import { yieldToPage } from "../store/slices";
import { textPieceChars, textPieceStarts } from "../store/textPieces";
import type { HandedText } from "./handedText";
import type { ToWordIndex } from "./searchProtocol";

/**
 * Messages to the word index's worker, in order, a long text going as bytes. Posting a string copies it on
 * the page's thread in one go (about 150 ms for 50 MB, a task the page cannot cut); a long text is encoded
 * to UTF-8 a piece per task instead, and the pieces' buffers are moved to the worker, which decodes them.
 * Messages sent meanwhile wait behind it: the index answers each question over every change sent before.
 */

/** Texts from this many UTF-16 units go as bytes. */
export const longTextUnits = textPieceChars;

type Post = (message: ToWordIndex, transfer: ArrayBuffer[]) => void;

export class TextHandOver {
  private waiting: Array<[ToWordIndex, ArrayBuffer[]]> | null = null;

  constructor(
    private readonly post: Post,
    private readonly options: { pieceUnits?: number; pause?: () => Promise<void> } = {},
  ) {}

  send(message: ToWordIndex, transfer: ArrayBuffer[] = []): void {
    if (this.waiting) this.waiting.push([message, transfer]);
    else if (!hasLongText(message)) this.post(message, transfer);
    else {
      this.waiting = [[message, transfer]];
      void this.drain(this.waiting);
    }
  }

  /** Forgets what waits (the worker is gone). */
  drop(): void {
    this.waiting = null;
  }

  private async drain(queue: Array<[ToWordIndex, ArrayBuffer[]]>): Promise<void> {
    while (this.waiting === queue && queue.length > 0) {
      const [message, transfer] = queue.shift()!;
      if (hasLongText(message)) {
        const moved = await this.asBytes(message);
        if (this.waiting !== queue) return;
        this.post(moved.message, [...transfer, ...moved.buffers]);
      } else this.post(message, transfer);
    }
    if (this.waiting === queue) this.waiting = null;
  }

  private async asBytes(message: ToWordIndex & { type: "changes" }): Promise<{ message: ToWordIndex; buffers: ArrayBuffer[] }> {
    const pause = this.options.pause ?? yieldToPage;
    const encoder = new TextEncoder();
    const buffers: ArrayBuffer[] = [];
    const upserts: Array<[(typeof message.upserts)[number][0], HandedText]> = [];
    for (const [note, text] of message.upserts) {
      if (typeof text !== "string" || text.length < longTextUnits) {
        upserts.push([note, text]);
        continue;
      }
      const starts = textPieceStarts(text, this.options.pieceUnits ?? textPieceChars);
      const pieces: Uint8Array[] = [];
      for (let k = 0; k < starts.length; k++) {
        await pause();
        const piece = encoder.encode(text.slice(starts[k], starts[k + 1] ?? text.length));
        pieces.push(piece);
        buffers.push(piece.buffer as ArrayBuffer);
      }
      upserts.push([note, pieces]);
    }
    return { message: { ...message, upserts }, buffers };
  }
}

function hasLongText(message: ToWordIndex): message is ToWordIndex & { type: "changes" } {
  return message.type === "changes" && message.upserts.some(([, text]) => typeof text === "string" && text.length >= longTextUnits);
}
