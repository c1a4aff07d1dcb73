// Writes a generated realistic workspace as a folder of Markdown files, the way a user's existing notes
// folder looks before the first import: one "<title>.md" per note in sub-folders that follow its folders.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeRealisticWorkspace, workspaceStats, type RealisticOptions, type WorkspaceStats } from "./realisticWorkspace";

export function writeRealisticFiles(dir: string, count: number, options: RealisticOptions = {}): WorkspaceStats {
  const notes = makeRealisticWorkspace(count, options);
  for (const note of notes) {
    const folder = join(dir, ...note.folderPath);
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${note.title}.md`), note.text);
  }
  return workspaceStats(notes);
}
