import type { ExportedFile } from "./records";
import { createNote, getNote, getNoteContent } from "./notes";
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

/** Creates one note per file, all in one transaction; answers how many were created. */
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
