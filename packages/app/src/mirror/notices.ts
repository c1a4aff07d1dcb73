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

/** A path as the user knows it: below the mirror folder. */
function shown(path: string): string {
  return path.startsWith(`${mirrorRootName}/`) ? path.slice(mirrorRootName.length + 1) : path;
}

const hostMessage = /^[^«]*« ([^»]*) » : (.+)$/s;
/** An absolute path into the mirror folder, in a message of another shape; what lies below it, if anything. */
const absoluteInMirror = new RegExp(`(?:/[^\\s'"«»/]+)*/${mirrorRootName}(?:/([^\\s'"«»]+))?`, "g");

/**
 * The host's reason without what the notice already says: its messages name the absolute path ("Écriture
 * impossible de « /home/…/Documents/TolvarNotes/a.md » : permission refusée"), home folder included. Only the
 * reason stays, with the path below the mirror folder when it names another one (a parent folder).
 */
export function hostReason(error: string, path: string): string {
  // A reason the host wrote as a sentence ends with its own period; the notice sets the one after it.
  return reasonIn(error, path).replace(/(?<!\.)\.$/, "");
}

function reasonIn(error: string, path: string): string {
  const m = hostMessage.exec(error);
  if (!m) return error.replace(absoluteInMirror, (_, below: string | undefined) => below ?? folder);
  const [, named, reason] = m;
  const at = named.lastIndexOf(`/${mirrorRootName}/`);
  const inside = at >= 0 ? named.slice(at + mirrorRootName.length + 2) : named.endsWith(`/${mirrorRootName}`) ? "" : null;
  if (inside === null || inside === shown(path)) return reason;
  return `${reason} (« ${inside === "" ? folder : inside} »)`;
}

/** The conditions a completed pass found. */
export function passNotices(report: MirrorPassReport): MirrorNotice[] {
  const out: MirrorNotice[] = [];
  const why = (error: string | undefined, path: string) => (error === undefined ? "erreur inconnue" : hostReason(error, path));
  for (const n of report.notesWithoutFile) {
    out.push(
      n.reason === "shared"
        ? {
            key: `shared:${n.id}:${n.path}`,
            text: `La note « ${n.title} » n'a pas de fichier dans ${folder} : la note « ${n.error ?? ""} » porte déjà le nom « ${shown(n.path)} ». Renommez l'une des deux.`,
          }
        : {
            key: `failed:${n.id}:${n.path}`,
            text: `La note « ${n.title} » n'a pas pu être écrite dans ${folder} (« ${shown(n.path)} ») : ${why(n.error, n.path)}.`,
          },
    );
  }
  for (const f of report.filesSkipped) {
    out.push({
      key: `skipped:${f.path}`,
      text: `Le fichier « ${shown(f.path)} » de ${folder} n'est pas repris dans les notes : ${why(f.error, f.path)}.`,
    });
  }
  for (const f of report.removalsFailed) {
    out.push({
      key: `remove-failed:${f.path}`,
      text: `L'ancien ${f.dir ? "dossier" : "fichier"} « ${shown(f.path)} » de ${folder} n'a pas pu être supprimé : ${why(f.error, f.path)}. Nouvel essai à la prochaine synchronisation.`,
    });
  }
  for (const f of report.attachmentsFailed) {
    out.push({
      key: `attachment-failed:${f.path}`,
      text: `La pièce jointe « ${shown(f.path)} » n'a pas pu être écrite dans ${folder} : ${why(f.error, f.path)}.`,
    });
  }
  for (const d of report.dirsFailed) {
    out.push({
      key: `dir-failed:${d.path}`,
      text: `Le dossier « ${shown(d.path)} » n'a pas pu être créé dans ${folder} : ${why(d.error, d.path)}.`,
    });
  }
  return out;
}

/** Why a pass failed as a whole, as the user reads it. */
export function failureReason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A pass that failed as a whole. */
export function failureNotice(error: unknown): MirrorNotice {
  return {
    key: "failed-pass",
    text: `La synchronisation du dossier Markdown (${folder}) a échoué : ${failureReason(error)}. Elle sera retentée.`,
  };
}

/** What keeps changes from reaching the folder (or the notes) past the longest wait. */
export type StallReason =
  | { kind: "loading" }
  | { kind: "running" }
  | { kind: "failing"; error: string }
  | { kind: "not-started" };

function stallWhy(reason: StallReason): string {
  switch (reason.kind) {
    case "loading":
      return "l'espace de travail n'a pas fini de se charger";
    case "running":
      return "une synchronisation en cours n'est pas terminée";
    case "failing":
      return `la dernière synchronisation a échoué (${reason.error})`;
    case "not-started":
      return "aucune synchronisation n'a démarré";
  }
}

/** Changes have waited past the longest wait and no pass completed: the folder no longer follows. */
export function stallNotice(since: Date, reason: StallReason): MirrorNotice {
  const at = since.toLocaleTimeString("fr-FR", { hour: "2-digit", minute: "2-digit", second: "2-digit" });
  return {
    key: "stalled",
    text: `Le dossier Markdown (${folder}) n'est plus synchronisé depuis ${at} : ${stallWhy(reason)}. Les modifications attendent la prochaine synchronisation.`,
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

  /** A condition found between passes: it holds until the next completed pass. */
  raise(notice: MirrorNotice): MirrorNotice[] {
    return this.failed(notice);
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
