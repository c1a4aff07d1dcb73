import { syntaxTree } from "@codemirror/language";
import { RangeSet, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { buildInlineDecorations } from "./inlinePreview";
import { blockSelectionPlugin } from "./renderedBlocks";
import { buildLivePreviewDecorations, coveredRangesIn, patchWindows } from "./liveBlockDecorations";
import { updateStructure, type LivePreviewValue } from "./liveStructure";
import { openTogglesField, openToggleEffect, toggleToggleEffect } from "./toggles";

export { findRenderableBlocks, type RenderableBlock } from "./liveBlocks";
export { buildLivePreviewDecorations, coveredRangesIn } from "./liveBlockDecorations";
export type { LivePreviewValue } from "./liveStructure";

export const livePreviewField = StateField.define<LivePreviewValue>({
  create: (state) => buildLivePreviewDecorations(state),
  update(value, tr) {
    const treeMoved = syntaxTree(tr.startState) !== syntaxTree(tr.state);
    const toggled = tr.effects.some((e) => e.is(toggleToggleEffect) || e.is(openToggleEffect));
    if (!tr.docChanged && !treeMoved && !toggled && !tr.selection) return value;
    const structure = tr.docChanged || treeMoved ? updateStructure(value.structure, tr) : value.structure;
    return patchWindows(value, structure, tr) || buildLivePreviewDecorations(tr.state, structure);
  },
  provide: (f) => [
    EditorView.decorations.from(f, (v) => v.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(f).atomic),
  ],
});

/**
 * The inline part (syntax marks, bullets, boxes, links, tags), computed for the visible ranges
 * only, so its cost follows the screen and not the length of the note.
 */
const inlinePreviewPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    atomic: RangeSet<Decoration>;
    constructor(view: EditorView) {
      ({ decorations: this.decorations, atomic: this.atomic } = this.build(view));
    }
    update(update: ViewUpdate) {
      const fieldMoved = update.startState.field(livePreviewField, false) !== update.state.field(livePreviewField, false);
      if (
        update.docChanged ||
        update.selectionSet ||
        update.viewportChanged ||
        fieldMoved ||
        syntaxTree(update.startState) !== syntaxTree(update.state)
      ) {
        ({ decorations: this.decorations, atomic: this.atomic } = this.build(update.view));
      }
    }
    build(view: EditorView) {
      const value = view.state.field(livePreviewField, false);
      return buildInlineDecorations(view.state, view.visibleRanges, value ? coveredRangesIn(value, view.visibleRanges) : []);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.atomic ?? Decoration.none),
  },
);

/** What the live-preview compartment holds in live mode. */
export const livePreviewExtensions: Extension = [openTogglesField, livePreviewField, inlinePreviewPlugin, blockSelectionPlugin];
