/**
 * One folder of the hidden files a crash leaves behind the host's atomic steps, and what a sweep of it
 * answers: the real host and its stand-in for browser tests are held to the same contract with it.
 */

/** Files below the swept folder: (path relative to it, text). */
export const leftoverFiles: [string, string][] = [
  [".Idée.md.tolvar-tmp-0a1b2c3d", "à moitié"],
  ["sous/.tolvar-0123456789abcdef.tmp", "à moitié"],
  [".Plan.md.tolvar-rm-00ff00ff", "plan"],
  ["sous/.Vieux.md.tolvar-rm-12345678", "vieux"],
  ["sous/Vieux.md", "nouveau vieux"],
  [".tolvar-fedcba9876543210.rm", "nom perdu"],
  [".à-moi.txt", "à moi"],
  // another program's temporary files: theirs
  [".x.tmp-12345678", "à un autre programme"],
  ["sous/.Vieux.md.rm-0a1b2c3d", "à un autre programme"],
];

/** The sweep's answer for `leftoverFiles` in the folder `folder` (relative to the Documents folder). */
export function sweptAnswer(folder: string): { removed: string[]; restored: string[]; kept: string[] } {
  return {
    removed: [`${folder}/.Idée.md.tolvar-tmp-0a1b2c3d`, `${folder}/sous/.tolvar-0123456789abcdef.tmp`],
    restored: [`${folder}/Plan.md`],
    kept: [`${folder}/Fichier récupéré fedcba9876543210.md`, `${folder}/sous/Vieux (récupéré).md`],
  };
}

/** What the folder holds afterwards: (path relative to it, text). */
export const sweptTexts: [string, string][] = [
  ["Plan.md", "plan"],
  ["sous/Vieux (récupéré).md", "vieux"],
  ["sous/Vieux.md", "nouveau vieux"],
  ["Fichier récupéré fedcba9876543210.md", "nom perdu"],
  [".x.tmp-12345678", "à un autre programme"],
  ["sous/.Vieux.md.rm-0a1b2c3d", "à un autre programme"],
];
