import type { ExportedFile } from "./records";
import { createNote, getNote, getNoteContent } from "./notes";
import { runInSlices, type SliceOptions } from "./slices";
import { workspaceDoc } from "./workspaceDoc";

const UNSAFE_IN_FILE_NAMES = /[\\/:*?"<>|]/g;

/** The file name a note exports under: unsafe characters become "-", "note" when nothing is left. */
export function noteFileName(title: string): string {
  return (title.replace(UNSAFE_IN_FILE_NAMES, "-").trim() || "note") + ".md";
}

/** The title an imported file gets: its name without a final ".md" (any case), "Note importée" when empty. */
export function importedTitle(fileName: string): string {
  return fileName.replace(/\.md$/i, "").trim() || "Note importée";
}

/** The note's whole Markdown, front matter included, under a safe file name; null for a missing note. */
export function exportNoteMarkdown(id: string): ExportedFile | null {
  const note = getNote(id);
  if (!note) return null;
  return { filename: noteFileName(String(note.title ?? "")), content: getNoteContent(id) };
}

/** Creates one note per file, all in one transaction; answers how many were created. For a few files. */
export function importMarkdownFiles(
  files: { name: string; content: string }[],
  folderId: string | null = null,
): number {
  let count = 0;
  workspaceDoc.transact(() => {
    for (const file of files) {
      createNote({ title: importedTitle(file.name), content: file.content, folderId });
      count++;
    }
  });
  return count;
}

/**
 * Creates one note per file, in order, in slices of one transaction each with the page's turn between them:
 * hundreds of dropped files never freeze the editor, and the first notes show at once. Answers how many were
 * created.
 */
export async function importMarkdownFilesInSlices(
  files: { name: string; content: string }[],
  folderId: string | null = null,
  options?: SliceOptions,
): Promise<number> {
  const now = options?.now ?? (() => performance.now());
  await runInSlices(
    files.length,
    (from, deadline) => {
      let i = from;
      workspaceDoc.transact(() => {
        do {
          const file = files[i++];
          createNote({ title: importedTitle(file.name), content: file.content, folderId });
        } while (i < files.length && now() < deadline);
      });
      return i;
    },
    options,
  );
  return files.length;
}
