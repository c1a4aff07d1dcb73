import { useEffect, useRef } from "react";
import { aiEnabled } from "../ai/aiSettings";
import type { AppActionId } from "./appActions";
import { importFiles } from "./dropImport";
import { shortcutAction } from "./shortcuts";

function isFileDrag(e: DragEvent): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes("Files");
}

/**
 * The frame's window-wide listeners, for its whole life: the page-wide request to open the writing
 * assistant, the keyboard shortcuts, and the drop of Markdown files.
 */
export function useFrameListeners(perform: (action: AppActionId) => void): void {
  const latest = useRef(perform);
  latest.current = perform;
  useEffect(() => {
    const onOpenAi = () => latest.current("open-ai");
    const onKey = (e: KeyboardEvent) => {
      // A key the editor (or any control) already acted on, such as Ctrl+Shift+K deleting a line, is its own.
      if (e.defaultPrevented) return;
      const action = shortcutAction(e, aiEnabled);
      if (!action) return;
      e.preventDefault();
      latest.current(action);
    };
    const onDragOver = (e: DragEvent) => {
      if (isFileDrag(e)) e.preventDefault();
    };
    const onDrop = (e: DragEvent) => {
      if (!isFileDrag(e)) return;
      e.preventDefault();
      void importFiles(e.dataTransfer?.files);
    };
    window.addEventListener("tolvar:open-ai", onOpenAi);
    window.addEventListener("keydown", onKey);
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("tolvar:open-ai", onOpenAi);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);
}
