import { engineLabel, type OrvelProgress } from "./orvelApi";

/** The waiting line: who is answering and, once it has consulted some, the last three tools. */
export function progressText(progress: OrvelProgress): string {
  const head = progress.engine ? `${engineLabel(progress.engine)} réfléchit` : "Choix du moteur";
  const tools = Array.isArray(progress.tools) ? progress.tools : [];
  const consulted = tools.length > 0 ? ` · consulte ${tools.slice(-3).join(", ")}` : "";
  return `${head}${consulted}…`;
}

/** An answer's duration in seconds with one decimal, e.g. "0.9 s". */
export function durationText(durationMs: number): string {
  return `${(durationMs / 1000).toFixed(1)} s`;
}
