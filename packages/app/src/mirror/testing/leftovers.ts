/**
 * The hidden files the host's atomic steps leave when the program stops halfway, and what a sweep does with
 * each: a write's temp file ".<name>.tolvar-tmp-XXXXXXXX" is removed (the file itself was never touched); a
 * removal's set-aside file ".<name>.tolvar-rm-XXXXXXXX" goes back under its name, or beside it as
 * "<stem> (n).md" when another file took the name meanwhile. Other programs' ".<name>.tmp-XXXXXXXX" are theirs.
 */
const leftover = /^\.(.+)\.tolvar-(tmp|rm)-[0-9a-f]{8}$/;

export interface SweepStep {
  from: string;
  /** null: removed */
  to: string | null;
  restored: boolean;
}

export function sweepPlan(paths: string[], taken: (path: string) => boolean): SweepStep[] {
  const steps: SweepStep[] = [];
  const claimed = new Set<string>();
  const free = (p: string) => !taken(p) && !claimed.has(p);
  for (const from of paths) {
    const slash = from.lastIndexOf("/");
    const dir = from.slice(0, slash);
    const m = leftover.exec(from.slice(slash + 1));
    if (!m) continue;
    const [, name, kind] = m;
    if (kind === "tmp") {
      steps.push({ from, to: null, restored: false });
      continue;
    }
    let to = `${dir}/${name}`;
    const restored = free(to);
    if (!restored) {
      const stem = name.replace(/\.md$/, "");
      const ext = stem === name ? "" : ".md";
      for (let n = 2; !free(to); n++) to = `${dir}/${stem} (${n})${ext}`;
    }
    claimed.add(to);
    steps.push({ from, to, restored });
  }
  return steps;
}
