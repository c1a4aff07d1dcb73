import { FolderChains } from "./folderChain";
import type { MirrorFs } from "./fsApi";
import { isNoteFileName, mirrorFolderPath } from "./naming";
import { errorText, type MirrorPassReport, type PassContext } from "./passContext";
import { planFoldersWithoutDir, planOrphanDirs, recordsBelow, type FolderEntry } from "./plan";
import type { MirrorFileRecord } from "./records";
import { listedStat } from "./walk";

/**
 * Directories and folders brought into agreement, after the second walk: a directory without a folder is
 * taken away (it mirrored one removed here) or gets its folder chain (made outside); a folder without a
 * directory is deleted keeping its content (its directory was deleted outside) or gets one; then the
 * directory records follow the folders that now have a directory.
 */
export async function applyTree(ctx: PassContext, foundDirs: ReadonlyMap<string, string>, liveKeys: ReadonlySet<string>): Promise<void> {
  const { fs, store, files, dirs, key, report, root } = ctx;
  let crumbs = new Map<string | null, string[]>();
  const crumb = (id: string | null) => {
    let c = crumbs.get(id);
    if (!c) crumbs.set(id, (c = store.folderBreadcrumb(id)));
    return c;
  };

  // Folders by directory key.
  const folderIndex: [string, FolderEntry][] = [];
  const folderKeys = new Set<string>();
  for (const folder of store.listFolders()) {
    const path = mirrorFolderPath(folder, crumb);
    const k = key(path);
    folderIndex.push([k, { folder, path }]);
    folderKeys.add(k);
  }

  // Directories without a folder.
  const orphans = planOrphanDirs(foundDirs, folderKeys, new Set(dirs.keys()), root, key, ctx.covered);
  for (const [k, path] of orphans.remove) {
    // Its folder was removed or retitled here: take away what the mirror wrote, keep everything else. Each
    // file removed takes its record along; a file kept keeps its record, changed meanwhile or not.
    const outcome = await removeMirroredTree(fs, path, key, files, liveKeys, report);
    if (outcome === "removed") report.dirsRemoved++;
    // A removal that failed, or a file changed meanwhile, is looked at again next pass: the directory stays
    // recorded as the folder's, instead of passing for one made outside.
    if (outcome !== "retry") for (const dk of recordsBelow(dirs.keys(), k)) dirs.delete(dk);
  }
  if (orphans.adopt.length > 0) {
    const chains = new FolderChains(store, key);
    for (const [, path] of orphans.adopt) {
      const segments = path.split("/").slice(1);
      chains.ensure(segments);
      report.foldersCreated++;
      for (let i = 1; i <= segments.length; i++) {
        const p = [root, ...segments.slice(0, i)].join("/");
        dirs.set(key(p), p);
      }
    }
  }

  // Folders without a directory.
  const orphanFolders = planFoldersWithoutDir(folderIndex, foundDirs, new Set(dirs.keys()), ctx.covered);
  for (const [k, { folder, path }] of orphanFolders.deleteFolders) {
    // A second look at the moment of acting: a directory put back since the walk keeps its folder.
    const present = await fs.exists(path).catch(() => true);
    if (present || !store.listFolders().some((f) => f.id === folder.id)) continue;
    store.deleteFolderKeepContent(folder.id);
    dirs.delete(k);
    report.foldersDeleted++;
  }
  for (const [k, { path }] of orphanFolders.makeDirs) {
    try {
      await fs.mkdir(path, { recursive: true });
      dirs.set(k, path);
      report.dirsCreated++;
    } catch (e) {
      report.dirsFailed.push({ path, error: errorText(e) }); // tried again next pass
    }
  }

  // Directory records follow the folders that now have a directory.
  crumbs = new Map();
  const folderKeysNow = new Set<string>();
  for (const folder of store.listFolders()) {
    const k = key(mirrorFolderPath(folder, crumb));
    folderKeysNow.add(k);
    const found = foundDirs.get(k);
    if (found !== undefined) dirs.set(k, found);
  }
  for (const dk of [...dirs.keys()]) {
    if (!foundDirs.has(dk) && !folderKeysNow.has(dk) && !ctx.covered(dk)) dirs.delete(dk);
  }
}

/**
 * Removes a directory that no longer mirrors a folder, but only what the mirror itself put there and
 * nobody changed since: note files whose record still matches them (their records go with them). Anything
 * else (the user's other files, links, edited or unknown notes) stays, and so do the directories holding it.
 * Answers "removed" when the directory is gone, "kept" when it holds what isn't the mirror's, "retry" when a
 * removal failed (told) or a file changed meanwhile: the next pass looks again.
 */
async function removeMirroredTree(
  fs: MirrorFs,
  dir: string,
  key: (path: string) => string,
  files: Map<string, MirrorFileRecord>,
  liveKeys: ReadonlySet<string>,
  report: MirrorPassReport,
): Promise<"removed" | "kept" | "retry"> {
  let entries;
  try {
    entries = await fs.readDir(dir);
  } catch {
    return "kept";
  }
  let keep = false;
  let retry = false;
  for (const entry of entries) {
    const path = `${dir}/${entry.name}`;
    if (entry.isSymlink) {
      keep = true;
    } else if (entry.isDirectory) {
      const inner = await removeMirroredTree(fs, path, key, files, liveKeys, report);
      if (inner !== "removed") keep = true;
      if (inner === "retry") retry = true;
    } else if (entry.isFile && isNoteFileName(entry.name)) {
      const k = key(path);
      const rec = files.get(k);
      const listed = listedStat(entry);
      // Ours only while it is the file last written or read; the host checks that again as it removes it.
      const ours = rec !== undefined && rec.s >= 0 && !liveKeys.has(k) && (listed === null || (listed.m === rec.m && listed.s === rec.s));
      if (!ours) {
        keep = true;
        // Still the mirror's, waiting for the stale step to read or remove it: decided next pass.
        if (rec !== undefined && !liveKeys.has(k)) retry = true;
        continue;
      }
      try {
        const outcome = await fs.removeIfUnchanged(path, { size: rec.s, mtime: rec.m, hash: rec.h });
        if (outcome === "changed") {
          files.set(k, { ...rec, m: 0, s: -1 }); // read next pass, like any file changed outside
          report.changedMeanwhile++;
          keep = retry = true;
        } else {
          files.delete(k);
        }
      } catch (e) {
        report.removalsFailed.push({ path, error: errorText(e), dir: false });
        keep = retry = true;
      }
    } else {
      keep = true;
    }
  }
  if (retry) return "retry";
  if (keep) return "kept";
  try {
    await fs.remove(dir, { recursive: false });
    return "removed";
  } catch (e) {
    report.removalsFailed.push({ path: dir, error: errorText(e), dir: true });
    return "retry";
  }
}
