import { FolderChains } from "./folderChain";
import { titleFromFileName } from "./naming";
import { baseName, dirSegments, type PassContext } from "./passContext";
import type { ScannedFile } from "./walk";

/**
 * Files that become notes: each titled by its name, in the folder chain of its directories (made as needed),
 * all in one workspace transaction.
 */
export function importFiles(ctx: PassContext, list: { file: ScannedFile; text: string }[]): void {
  const { store } = ctx;
  const chains = new FolderChains(store, ctx.key);
  const importAll = () => {
    for (const { file, text } of list) {
      const folderId = chains.ensure(dirSegments(file.path));
      store.createNote({ title: titleFromFileName(baseName(file.path)), content: text, folderId });
    }
  };
  if (store.transact) store.transact(importAll);
  else importAll();
}
