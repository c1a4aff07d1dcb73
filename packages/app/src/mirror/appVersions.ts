import type { MirrorNote, MirrorStore } from "./storeApi";

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

/** Title of the note that keeps the application's text when a file's edit replaced it. */
export function appVersionTitle(title: string, at: Date): string {
  const stamp = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}h${pad(at.getMinutes())}`;
  return `${title} (version de l'application du ${stamp})`;
}

/** How often a conflict's text may change under the history's write before it is kept as a note instead. */
const keepAttempts = 3;

/**
 * Keeps the application's text of a note the file is about to replace: in the note's version history,
 * else (no history, or it failed) as a note of its own beside it. Writing to the history takes a moment in
 * which the note may still be edited; whatever it holds then is kept too. Answers "history" when the history
 * holds the last text, "note" when it went to a note.
 */
export async function keepAppText(store: MirrorStore, note: MirrorNote, current: string, now: () => Date): Promise<"history" | "note"> {
  let text = current;
  if (store.keepVersion) {
    for (let attempt = 0; attempt < keepAttempts; attempt++) {
      let kept = false;
      try {
        kept = await store.keepVersion(note.id, text);
      } catch {
        // a failing history is no history: the text goes to a note below
      }
      if (!kept) break;
      const after = store.getNoteContent(note.id);
      if (after === text || after.trim() === "") return "history";
      text = after;
    }
  }
  store.createNote({ title: appVersionTitle(note.title, now()), content: text, folderId: note.folderId ?? null });
  return "note";
}

