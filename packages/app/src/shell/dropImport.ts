import { importMarkdownFilesInSlices } from "../store";
import { alertDialog } from "../ui/dialogs";

const markdownName = /\.(md|markdown|txt)$/i;

export function isImportableName(name: string): boolean {
  return markdownName.test(name);
}

/**
 * Imports dropped or picked files at the root, in slices the editor keeps working between. The names are filtered before
 * anything is read, so a folder or an image among the dropped items cannot make the whole import fail;
 * a text file that cannot be read stops the import with a French message and creates nothing.
 */
export async function importFiles(files: ArrayLike<File> | null | undefined): Promise<number> {
  if (!files || files.length === 0) return 0;
  const kept = Array.from(files).filter((f) => isImportableName(f.name));
  if (kept.length === 0) return 0;
  let read: { name: string; content: string }[];
  try {
    read = await Promise.all(kept.map(async (f) => ({ name: f.name, content: await f.text() })));
  } catch {
    void alertDialog({
      title: "Import impossible",
      message: "Un des fichiers n'a pas pu être lu. Aucune note n'a été créée.",
    });
    return 0;
  }
  const count = await importMarkdownFilesInSlices(read, null);
  if (count > 0) {
    void alertDialog({
      title: "Import terminé",
      message: count === 1 ? "1 note importée." : `${count} notes importées.`,
    });
  }
  return count;
}

let pickerInput: HTMLInputElement | null = null;

/** The app root registers its hidden file input; the palette's import command opens it. */
export function registerImportPicker(input: HTMLInputElement | null): void {
  pickerInput = input;
}

export function openImportPicker(): void {
  pickerInput?.click();
}
