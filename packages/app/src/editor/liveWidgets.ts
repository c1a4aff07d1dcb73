import { WidgetType, type EditorView } from "@codemirror/view";
import { ImageOff } from "lucide";
import { resolveRenderedImageSrc } from "../markdown/imageSources";
import { glyph } from "./glyphs";

/** The name an image is known by: its file name (the address's last part), else the whole address. */
export function imageName(src: string): string {
  const path = src.split(/[?#]/)[0].replace(/\/+$/, "");
  const last = path.slice(path.lastIndexOf("/") + 1);
  try {
    return decodeURIComponent(last) || src;
  } catch {
    return last || src;
  }
}

/** What stands for an image that cannot be shown: an image-off glyph and the image's name. */
function missingImage(src: string): HTMLElement {
  const box = document.createElement("span");
  box.className = "cm-lp-image-missing";
  const name = imageName(src);
  box.title = src;
  box.setAttribute("role", "img");
  box.setAttribute("aria-label", `Image introuvable : ${name}`);
  const label = document.createElement("span");
  label.className = "cm-lp-image-name";
  label.textContent = name;
  box.append(glyph(ImageOff, 16, 1.6), label);
  return box;
}

export class BulletWidget extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-lp-bullet";
    span.textContent = "•";
    return span;
  }
}

export class HorizontalRuleWidget extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const hr = document.createElement("hr");
    hr.className = "cm-lp-hr";
    return hr;
  }
}

/** An image drawn in place; a click goes to the editor, which reveals the Markdown beside it. */
export class ImageWidget extends WidgetType {
  constructor(
    readonly src: string,
    readonly alt: string,
  ) {
    super();
  }
  eq(other: ImageWidget): boolean {
    return other.src === this.src && other.alt === this.alt;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-lp-image";
    const img = document.createElement("img");
    // The engine's broken-image icon says nothing: name the image that could not be loaded instead.
    img.addEventListener("error", () => img.replaceWith(missingImage(this.src)), { once: true });
    img.src = resolveRenderedImageSrc(this.src);
    img.alt = this.alt;
    span.append(img);
    return span;
  }
  ignoreEvent(): boolean {
    return false;
  }
}

/** Ticking writes "x" between the brackets, unticking a space. */
export class TaskCheckboxWidget extends WidgetType {
  constructor(
    readonly checked: boolean,
    readonly markerPos: number,
  ) {
    super();
  }
  eq(other: TaskCheckboxWidget): boolean {
    return other.checked === this.checked && other.markerPos === this.markerPos;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.className = "cm-lp-task";
    box.checked = this.checked;
    // The press stays on the box: the cursor does not move and the editor does not take it.
    box.addEventListener("mousedown", (e) => e.preventDefault());
    box.addEventListener("change", () => {
      let pos = this.markerPos;
      try {
        pos = view.posAtDOM(box);
      } catch {
        // keep the position the widget was built with
      }
      const inside = view.state.sliceDoc(pos + 1, pos + 2);
      const checked = inside === "x" || inside === "X";
      view.dispatch({ changes: { from: pos + 1, to: pos + 2, insert: checked ? " " : "x" }, userEvent: "input" });
    });
    return box;
  }
  ignoreEvent(): boolean {
    return true;
  }
}
