import { syntaxTree } from "@codemirror/language";
import { BlockType, ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import { GripVertical, Plus } from "lucide";
import { dropLineStyle, linePadding, nearestDropTarget } from "./blockDropTarget";
import { blockAtLine, computeBlocks, insideCollapsedToggle, type Block } from "./blockModel";
import { addBlockBelow, currentDragBlock, isDropTarget, mapDragBlock, mapDragPosition, moveBlock } from "./blockMoves";
import { glyph } from "./glyphs";
import "./blockHandle.css";

/** Vertical travel before a press on the grip becomes a drag. */
const dragThreshold = 4;
/** Height of the band at the top and bottom of the scroll container that scrolls during a drag. */
const scrollZone = 56;
const tickMs = 16;

interface Anchor {
  left: number;
  top: number;
  bottom: number;
}

interface DragRecord {
  block: Block;
  startY: number;
  moved: boolean;
  /** A block start, -1 for the end of the note, or null before the first pick. */
  target: number | null;
  lastY: number;
  scroller: HTMLElement;
  timer: ReturnType<typeof setInterval> | null;
  pointerId: number;
}

function iconButton(className: string, title: string, icon: SVGElement): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.title = title;
  button.tabIndex = -1;
  button.append(icon);
  return button;
}

/** The nearest element, from the editor's scroller outwards, that really scrolls vertically. */
function scrollContainerOf(view: EditorView): HTMLElement {
  for (let el: HTMLElement | null = view.scrollDOM; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && el.scrollHeight > el.clientHeight + 1) return el;
  }
  return view.scrollDOM;
}

export class BlockHandleView {
  private blocks: Block[] | null = null;
  private current: Block | null = null;
  private drag: DragRecord | null = null;
  private visible = false;
  readonly handle: HTMLDivElement;
  readonly dropLine: HTMLDivElement;
  readonly source: HTMLDivElement;
  private readonly add: HTMLButtonElement;
  private readonly grip: HTMLButtonElement;

  constructor(readonly view: EditorView) {
    this.source = document.createElement("div");
    this.source.className = "cm-block-src";
    this.dropLine = document.createElement("div");
    this.dropLine.className = "cm-block-drop";
    this.handle = document.createElement("div");
    this.handle.className = "cm-block-handle";
    this.handle.setAttribute("aria-hidden", "true");
    this.add = iconButton("cm-bh-add", "Ajouter un bloc en dessous", glyph(Plus, 16, 1.8));
    this.grip = iconButton("cm-bh-grip", "Glisser pour déplacer · cliquer pour sélectionner", glyph(GripVertical, 16, 1.8));
    this.handle.append(this.add, this.grip);
    view.dom.append(this.source, this.dropLine, this.handle);

    view.dom.addEventListener("mousemove", this.onMouseMove);
    view.dom.addEventListener("mouseleave", this.onMouseLeave);
    view.scrollDOM.addEventListener("scroll", this.onScroll, { passive: true });
    // Presses on the handle keep the editor's focus and selection.
    this.handle.addEventListener("mousedown", this.keepFocus);
    this.add.addEventListener("click", this.onAdd);
    this.grip.addEventListener("pointerdown", this.onGripDown);
    this.grip.addEventListener("pointermove", this.onGripMove);
    this.grip.addEventListener("pointerup", this.onGripUp);
    this.grip.addEventListener("pointercancel", this.onGripCancel);
    this.grip.addEventListener("lostpointercapture", this.onGripCancel);
  }

  update(update: ViewUpdate): void {
    if (update.docChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) this.blocks = null;
    if (this.drag && update.docChanged) {
      const { changes, state } = update;
      const block = mapDragBlock(changes, state.doc, this.drag.block);
      if (!block) {
        // The dragged text is gone: there is nothing left to move.
        this.endDrag();
        this.hide();
        return;
      }
      this.drag.block = block;
      const target = this.drag.target;
      if (target !== null && target !== -1) this.drag.target = mapDragPosition(changes, state.doc, target);
    }
    if (update.docChanged && !this.drag) {
      this.hide();
      return;
    }
    if ((update.geometryChanged || update.viewportChanged) && this.current && this.visible) this.placeSoon(this.current);
  }

  destroy(): void {
    this.stopTimer();
    this.drag = null;
    document.documentElement.classList.remove("block-dragging");
    this.view.dom.classList.remove("is-block-dragging");
    this.view.dom.removeEventListener("mousemove", this.onMouseMove);
    this.view.dom.removeEventListener("mouseleave", this.onMouseLeave);
    this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
    this.source.remove();
    this.dropLine.remove();
    this.handle.remove();
  }

  /** The block model, computed at most once between two changes of the text or its syntax tree. */
  model(): Block[] {
    return (this.blocks ??= computeBlocks(this.view.state));
  }

  private keepFocus = (event: MouseEvent) => {
    event.preventDefault();
  };

  private onMouseMove = (event: MouseEvent) => {
    if (this.drag) return;
    const target = event.target as Element | null;
    if (target && this.handle.contains(target)) return;
    if (target?.closest?.(".cm-tooltip")) {
      this.hide();
      return;
    }
    this.pointAt(event.clientY);
  };

  /** Shows the handle beside the block at a screen height, or hides it where there is none. */
  pointAt(clientY: number): void {
    const view = this.view;
    const y = clientY - view.documentTop;
    if (y < 0 || y > view.contentHeight) {
      this.hide();
      return;
    }
    const line = view.lineBlockAtHeight(y);
    const blocks = this.model();
    const block = blockAtLine(blocks, line.from);
    if (!block || insideCollapsedToggle(view.state, blocks, block.from)) {
      this.hide();
      return;
    }
    if (!this.visible || !this.current || this.current.from !== block.from || this.current.to !== block.to) {
      this.current = block;
      this.placeSoon(block);
    }
  }

  private onMouseLeave = (event: MouseEvent) => {
    if (this.drag) return;
    const to = event.relatedTarget as Node | null;
    if (to && this.view.dom.contains(to)) return;
    this.hide();
  };

  private onScroll = () => {
    if (this.current && this.visible && !this.drag) this.placeSoon(this.current);
  };

  hide(): void {
    this.current = null;
    // Every keystroke hides the handle: touch the DOM only when it shows.
    if (!this.visible) return;
    this.visible = false;
    this.handle.classList.remove("is-visible", "is-compact");
  }

  get currentBlock(): Block | null {
    return this.current;
  }

  /** Reads the geometry in the editor's measure phase, then places the handle, if the block is still current. */
  private placeSoon(block: Block): void {
    this.view.requestMeasure({
      key: this,
      read: (view) => {
        if (this.current !== block) return null;
        const anchor = this.anchorOf(block);
        return { anchor, editor: view.dom.getBoundingClientRect() };
      },
      write: (measured) => {
        if (!measured || this.current !== block) return;
        const { anchor, editor } = measured;
        const compact = anchor.left - editor.left < 52;
        const left = compact ? Math.max(anchor.left - 20, editor.left) : anchor.left - 50;
        const top = (anchor.top + anchor.bottom) / 2 - 12;
        this.handle.style.left = `${left - editor.left}px`;
        this.handle.style.top = `${top - editor.top}px`;
        this.handle.classList.add("is-visible");
        this.handle.classList.toggle("is-compact", compact);
        this.visible = true;
      },
    });
  }

  /** The screen box beside which the handle stands: the first character after the indentation. */
  private anchorOf(block: Block): Anchor {
    const view = this.view;
    const lineBlock = view.lineBlockAt(block.from);
    if (lineBlock.type === BlockType.Text || block.from > lineBlock.from) {
      const line = view.state.doc.lineAt(block.from);
      const pos = line.from + /^[ \t]*/.exec(line.text)![0].length;
      const box = view.coordsAtPos(pos, 1);
      if (box && box.bottom > box.top) return { left: box.left, top: box.top, bottom: Math.min(box.bottom, box.top + 40) };
    }
    const content = view.contentDOM.getBoundingClientRect();
    const top = view.documentTop + lineBlock.top + 2;
    return { left: content.left + linePadding(view), top, bottom: top + 28 };
  }

  private onAdd = (event: MouseEvent) => {
    event.preventDefault();
    const block = this.current;
    if (!block) return;
    this.hide();
    addBlockBelow(this.view, block);
  };

  private onGripDown = (event: PointerEvent) => {
    if (event.button !== 0 || !this.current) return;
    event.preventDefault();
    event.stopPropagation();
    try {
      this.grip.setPointerCapture(event.pointerId);
    } catch {
      // a synthetic or already ended pointer cannot be captured; the drag still follows the grip
    }
    this.drag = {
      block: this.current,
      startY: event.clientY,
      moved: false,
      target: null,
      lastY: event.clientY,
      scroller: scrollContainerOf(this.view),
      timer: null,
      pointerId: event.pointerId,
    };
  };

  private onGripMove = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag) return;
    drag.lastY = event.clientY;
    if (!drag.moved) {
      if (Math.abs(event.clientY - drag.startY) < dragThreshold) return;
      drag.moved = true;
      this.view.dom.classList.add("is-block-dragging");
      document.documentElement.classList.add("block-dragging");
      this.showSource(drag.block);
      drag.timer = setInterval(this.onTick, tickMs);
    }
    this.pickTarget();
  };

  private onGripUp = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag) return;
    this.endDrag();
    if (!drag.moved) {
      this.view.dispatch({ selection: { anchor: drag.block.from, head: drag.block.to }, userEvent: "select" });
      this.view.focus();
      return;
    }
    event.preventDefault();
    this.hide();
    // The text may have changed during the drag: move the block as it is now, to a target that is
    // still a block start (else the one under the pointer now), and nothing when the block is gone.
    const blocks = this.model();
    const block = currentDragBlock(blocks, drag.block);
    if (!block || drag.target === null) return;
    const settled = { ...drag, block };
    if (!isDropTarget(blocks, block, settled.target!)) {
      this.pickTarget(settled);
      this.dropLine.classList.remove("is-visible");
    }
    if (settled.target !== null) moveBlock(this.view, block, settled.target);
  };

  private onGripCancel = () => {
    if (this.drag) this.endDrag();
  };

  private endDrag(): void {
    this.stopTimer();
    this.drag = null;
    this.view.dom.classList.remove("is-block-dragging");
    document.documentElement.classList.remove("block-dragging");
    this.dropLine.classList.remove("is-visible");
    this.source.classList.remove("is-visible");
  }

  private stopTimer(): void {
    if (this.drag?.timer) clearInterval(this.drag.timer);
    if (this.drag) this.drag.timer = null;
  }

  /** Scrolls the container while the pointer is near its top or bottom edge. */
  private onTick = () => {
    const drag = this.drag;
    if (!drag) return;
    const box = drag.scroller.getBoundingClientRect();
    let delta = 0;
    if (drag.lastY < box.top + scrollZone) delta = -Math.ceil((box.top + scrollZone - drag.lastY) / 4);
    else if (drag.lastY > box.bottom - scrollZone) delta = Math.ceil((drag.lastY - (box.bottom - scrollZone)) / 4);
    if (delta === 0) return;
    const before = drag.scroller.scrollTop;
    drag.scroller.scrollTop = before + delta;
    if (drag.scroller.scrollTop === before) return;
    this.showSource(drag.block);
    this.pickTarget();
  };

  private showSource(block: Block): void {
    const view = this.view;
    const editor = view.dom.getBoundingClientRect();
    const content = view.contentDOM.getBoundingClientRect();
    const top = view.documentTop + view.lineBlockAt(block.from).top;
    const bottom = view.documentTop + view.lineBlockAt(block.to).bottom;
    Object.assign(this.source.style, {
      left: `${content.left + 8 - editor.left}px`,
      width: `${Math.max(0, content.width - 16)}px`,
      top: `${top - editor.top}px`,
      height: `${bottom - top}px`,
    });
    this.source.classList.add("is-visible");
  }

  /** The drop target nearest the pointer: a block start, or the end of the note, and its drop line. */
  private pickTarget(drag: DragRecord | null = this.drag): void {
    if (!drag) return;
    const view = this.view;
    const { target, height } = nearestDropTarget(view, this.model(), drag.block, drag.lastY - view.documentTop);
    drag.target = target;
    Object.assign(this.dropLine.style, dropLineStyle(view, target, height));
    this.dropLine.classList.add("is-visible");
  }
}

/** The block handle of every note editor, in live and source mode alike. */
export const blockHandlePlugin = ViewPlugin.fromClass(BlockHandleView);
