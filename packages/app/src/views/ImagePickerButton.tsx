import type { EditorView } from "@codemirror/view";
import { useRef } from "react";
import { ImageIcon } from "../ui/icons";

/** The note view's image button: picked images go into the open editor at its cursor. */
export function ImagePickerButton({ getView }: { getView: () => EditorView | null }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className="icon-btn"
        title="Insérer une image (ou collez / déposez-la dans l'éditeur)"
        aria-label="Insérer une image"
        onClick={() => input.current?.click()}
      >
        <ImageIcon />
      </button>
      <input
        ref={input}
        type="file"
        accept="image/*"
        multiple
        hidden
        onChange={(e) => {
          const picked = Array.from(e.currentTarget.files ?? []);
          const view = getView();
          // The editor's image code comes with the editor, already loaded once a view exists.
          if (view && picked.length > 0) {
            void import("../editor/images").then(({ getImageFiles, insertImages }) => {
              const files = getImageFiles(null, picked);
              if (files.length > 0) void insertImages(view, files);
            });
          }
          // Cleared, so picking the same file again still reports a change.
          e.currentTarget.value = "";
        }}
      />
    </>
  );
}
