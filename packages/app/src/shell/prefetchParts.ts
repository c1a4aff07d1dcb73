import { NoteEditor } from "../views/NoteView";
import { AiAssistantPanel, AiBubble, GanttView, KanbanView, OrvelPanel, SettingsDialog } from "./lazyParts";

/**
 * In a browser the parts that load on first use (the editor above all) come from the home server the
 * first time they show, so a page whose server went away could no longer open a note. Once the app is
 * up, they are fetched ahead, when the page is idle; a page that started can then go on offline. A part
 * that could not be fetched still loads when it is shown. The desktop serves them from memory.
 */

const parts = [NoteEditor, KanbanView, GanttView, SettingsDialog, OrvelPanel, AiAssistantPanel, AiBubble];

/** Marked once every part has been fetched. */
export const partsFetchedMark = "tolvar:parts-fetched";

let started = false;

export function prefetchParts(): void {
  if (started) return;
  started = true;
  const run = () => {
    void Promise.all(parts.map((part) => part.preload())).then((loaded) => {
      if (loaded.every(Boolean)) performance.mark(partsFetchedMark);
    });
  };
  // After the first view is drawn, so that fetching and compiling them does not hold it back.
  if (typeof requestIdleCallback === "function") requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 200);
}
