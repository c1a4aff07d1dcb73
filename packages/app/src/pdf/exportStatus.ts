import { exportProgressText, subscribeExportProgress, exportProgress } from "./exportProgress";

/**
 * A small status line over the page while an export runs, whatever view started it: the note menu and the
 * palette close at once, and without it nothing would show for the seconds before the save dialog opens.
 */
export function showExportStatus(): () => void {
  const box = document.createElement("div");
  box.className = "pdf-export-status";
  box.setAttribute("role", "status");
  const text = document.createElement("span");
  const bar = document.createElement("progress");
  bar.className = "pdf-export-status-bar";
  box.append(text, bar);
  const update = () => {
    const p = exportProgress();
    text.textContent = exportProgressText(p);
    if (p.pages > 0 && !p.saving) {
      bar.max = p.pages;
      bar.value = Math.min(p.page, p.pages);
    } else {
      bar.removeAttribute("value"); // indeterminate
    }
  };
  update();
  const unsubscribe = subscribeExportProgress(update);
  document.body.appendChild(box);
  document.addEventListener("keydown", keepSelection, true);
  return () => {
    document.removeEventListener("keydown", keepSelection, true);
    unsubscribe();
    box.remove();
  };
}

const editable = (el: EventTarget | null) =>
  el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || (el instanceof HTMLElement && el.isContentEditable);

/**
 * Ctrl+A (⌘A) outside a text field while an export runs would select the whole page, the document being
 * laid out for paper included: the key selects nothing there. In a field it selects the field's text.
 */
function keepSelection(e: KeyboardEvent): void {
  if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "a" && !editable(e.target)) e.preventDefault();
}
