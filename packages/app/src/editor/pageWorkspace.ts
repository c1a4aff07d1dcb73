import { listLiveTags } from "../search";
import { listNotes, storeImageDataUrl } from "../store";
import type { EditorWorkspace } from "./editorWorkspace";

/** The page's workspace as its editors see it: the installed store and its search index. */
export const pageEditorWorkspace: EditorWorkspace = { listNotes, listLiveTags, storeImageDataUrl };
