/**
 * What the user is told about the mirror, in the app: a pass that failed, a note left without a file, a file
 * left unread. Each condition is told once, when it appears; while it lasts, later passes stay quiet about it.
 */
import { mirrorRootName } from "./naming";
import type { MirrorPassReport } from "./pass";

export interface MirrorNotice {
  /** the condition told: the same key on a later pass means the same condition, not told again */
  key: string;
  text: string;
}

const folder = `Documents/${mirrorRootName}`;

function shown(path: string): string {
  return path.startsWith(`${mirrorRootName}/`) ? path.slice(mirrorRootName.length + 1) : path;
}

/** The conditions a completed pass found. */
export function passNotices(report: MirrorPassReport): MirrorNotice[] {
  const out: MirrorNotice[] = [];
  for (const n of report.notesWithoutFile) {
    out.push(
      n.reason === "shared"
        ? {
            key: `shared:${n.id}:${n.path}`,
            text: `La note « ${n.title} » n'a pas de fichier dans ${folder} : la note « ${n.error ?? ""} » porte déjà le nom « ${shown(n.path)} ». Renommez l'une des deux.`,
          }
        : {
            key: `failed:${n.id}:${n.path}`,
            text: `La note « ${n.title} » n'a pas pu être écrite dans ${folder} (« ${shown(n.path)} ») : ${n.error ?? "erreur inconnue"}.`,
          },
    );
  }
  for (const f of report.filesSkipped) {
    out.push({
      key: `skipped:${f.path}`,
      text: `Le fichier « ${shown(f.path)} » de ${folder} n'est pas repris dans les notes : ${f.error}.`,
    });
  }
  return out;
}

/** A pass that failed as a whole. */
export function failureNotice(error: unknown): MirrorNotice {
  const why = error instanceof Error ? error.message : String(error);
  return {
    key: "failed-pass",
    text: `La synchronisation du dossier Markdown (${folder}) a échoué : ${why}. Elle sera retentée.`,
  };
}

/**
 * Remembers the conditions of the last pass: answers those of the current pass that the last one didn't
 * have, so a lasting condition is told once and one that comes back after it cleared is told again.
 */
export class NoticeMemory {
  private last = new Set<string>();

  /** After a completed pass: its conditions are all that hold now. */
  fresh(current: MirrorNotice[]): MirrorNotice[] {
    const out = current.filter((n) => !this.last.has(n.key));
    this.last = new Set(current.map((n) => n.key));
    return out;
  }

  /** After a failed pass: the failure holds, and so does, as far as anyone knows, what the last pass found. */
  failed(notice: MirrorNotice): MirrorNotice[] {
    if (this.last.has(notice.key)) return [];
    this.last.add(notice.key);
    return [notice];
  }

  /** The conditions holding now. */
  holding(): ReadonlySet<string> {
    return this.last;
  }
}

type Listener = (notices: readonly MirrorNotice[]) => void;

/** The notices on screen: the mirror adds to it, the user closes them. */
export function createNoticeBoard() {
  let shownNow: readonly MirrorNotice[] = [];
  const listeners = new Set<Listener>();
  const emit = () => {
    for (const l of listeners) l(shownNow);
  };
  return {
    current: () => shownNow,
    add(notices: MirrorNotice[]) {
      if (notices.length === 0) return;
      const keys = new Set(notices.map((n) => n.key));
      shownNow = [...shownNow.filter((n) => !keys.has(n.key)), ...notices];
      emit();
    },
    /** Takes away the notices whose condition no longer holds. */
    keepOnly(holding: ReadonlySet<string>) {
      const kept = shownNow.filter((n) => holding.has(n.key));
      if (kept.length === shownNow.length) return;
      shownNow = kept;
      emit();
    },
    dismiss(key: string | null) {
      shownNow = key === null ? [] : shownNow.filter((n) => n.key !== key);
      emit();
    },
    subscribe(listener: Listener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type NoticeBoard = ReturnType<typeof createNoticeBoard>;

/** The page's one board. */
export const mirrorNoticeBoard = createNoticeBoard();
