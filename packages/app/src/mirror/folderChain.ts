import { dirName } from "./naming";
import type { MirrorFolder, MirrorStore } from "./storeApi";

/**
 * The folders of the workspace by parent and directory name, built once for a run of look-ups: finding the
 * folder of a directory chain then costs one map look-up per segment instead of a pass over every folder.
 * A folder matches a segment when both give the same directory name under the disk's own key, so a directory
 * whose name isn't in the mirror's own form ("a  b", "Idées" on a disk that folds case) meets its folder
 * instead of spawning a twin on every pass. Among folders of one name, the first in `listFolders` order wins.
 */
export class FolderChains {
  private readonly byName = new Map<string, string>();

  constructor(
    private readonly store: Pick<MirrorStore, "listFolders" | "createFolder">,
    private readonly key: (segment: string) => string,
  ) {
    for (const f of store.listFolders()) this.add(f);
  }

  private slot(parentId: string | null, name: string): string {
    return `${parentId ?? ""}\u0000${this.key(dirName(name))}`;
  }

  private add(f: Pick<MirrorFolder, "id" | "name" | "parentId">): void {
    const slot = this.slot(f.parentId ?? null, f.name);
    if (!this.byName.has(slot)) this.byName.set(slot, f.id);
  }

  /** The id of the deepest folder of the chain, creating what is missing; null for the workspace root. */
  ensure(segments: string[]): string | null {
    let current: string | null = null;
    for (const segment of segments) {
      if (segment === "") continue;
      const found = this.byName.get(this.slot(current, segment));
      if (found !== undefined) {
        current = found;
      } else {
        const id: string = this.store.createFolder(segment, current);
        this.add({ id, name: segment, parentId: current });
        current = id;
      }
    }
    return current;
  }
}

/** One chain's folder, for a single look-up. */
export function ensureFolderChain(
  store: Pick<MirrorStore, "listFolders" | "createFolder">,
  segments: string[],
  key: (segment: string) => string,
): string | null {
  return new FolderChains(store, key).ensure(segments);
}
