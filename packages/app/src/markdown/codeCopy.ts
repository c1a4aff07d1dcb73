// Rendered HTML is inserted as markup in many places, so copy buttons carry no handlers of
// their own: one document-wide pair of listeners serves every button wherever it stands.

const svgFrame = (body: string) =>
  `<svg width="12" height="12" viewBox="0 0 16 16" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" stroke-linecap="round"${body}</svg>`;

export const copyIconSvg = svgFrame(
  ` stroke-width="1.4"><path d="M5.5 1.8h6.2a1.5 1.5 0 0 1 1.5 1.5v6.2"/><rect x="2.4" y="4.6" width="9.2" height="9.6" rx="1.6"/>`,
);
export const checkIconSvg = svgFrame(` stroke-width="1.8" stroke-linejoin="round"><path d="M3 8.6l3.3 3.3L13 5.2"/>`);

const copyLabel = "Copier le code";
export const codeCopyButtonHtml = `<button type="button" class="code-copy" title="${copyLabel}" aria-label="${copyLabel}">${copyIconSvg}</button>`;

export const copyFeedbackMs = 1600;

let codeCopyInstalled = false;

function copyButtonOf(target: EventTarget | null): HTMLElement | null {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return (el?.closest(".code-copy") as HTMLElement | null) ?? null;
}

/** Shows the copy's outcome on the button, then returns it to rest after `copyFeedbackMs`. */
export function showCopyFeedback(button: HTMLElement, ok: boolean): void {
  const pending = button.dataset.resetTimer;
  if (pending !== undefined) clearTimeout(Number(pending));
  button.innerHTML = ok ? checkIconSvg : copyIconSvg;
  button.classList.toggle("is-done", ok);
  button.classList.toggle("is-failed", !ok);
  button.title = ok ? "Copié" : "Copie impossible";
  const timer = setTimeout(() => {
    button.innerHTML = copyIconSvg;
    button.classList.remove("is-done", "is-failed");
    button.title = copyLabel;
    delete button.dataset.resetTimer;
  }, copyFeedbackMs);
  button.dataset.resetTimer = String(timer);
}

/** Copies text to the clipboard; without the asynchronous API, through a hidden text area. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return copyThroughTextArea(text);
  }
}

function copyThroughTextArea(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("style", "position:fixed;left:-9999px;top:0;opacity:0;");
  const focused = document.activeElement;
  let ok = false;
  try {
    document.body.appendChild(area);
    area.focus({ preventScroll: true });
    area.select();
    ok = document.execCommand("copy");
  } catch {
    ok = false;
  } finally {
    area.remove();
    if (focused instanceof HTMLElement || focused instanceof SVGElement) focused.focus({ preventScroll: true });
  }
  return ok;
}

async function onCopyClick(button: HTMLElement): Promise<void> {
  const code = button.closest(".code-block")?.querySelector("pre code")?.textContent ?? "";
  if (code === "") {
    showCopyFeedback(button, false);
    return;
  }
  showCopyFeedback(button, await copyText(code));
}

/** Installs the page-wide copy-button listeners, once; a page without a document gets none. */
export function installCodeCopyHandler(): void {
  if (codeCopyInstalled || typeof document === "undefined") return;
  codeCopyInstalled = true;
  // Capture phase: these run before any other handler (the editor's included), so pressing
  // the button moves neither the focus nor the editor's selection.
  document.addEventListener(
    "mousedown",
    (event) => {
      if (!copyButtonOf(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
    },
    true,
  );
  document.addEventListener(
    "click",
    (event) => {
      const button = copyButtonOf(event.target);
      if (!button) return;
      event.preventDefault();
      event.stopPropagation();
      void onCopyClick(button);
    },
    true,
  );
}
