import { useState } from "react";
import type { AppActionId } from "../appActions";
import { buildAppCommands } from "./appCommands";
import { CommandPalette } from "./CommandPalette";

export interface AppPaletteProps {
  activeNoteId: string | null;
  openInActiveTab: (noteId: string) => void;
  perform: (action: AppActionId) => void;
  onClose: () => void;
}

/** The palette with the app's commands, built once as it opens, from the notes, folders and preferences of that moment. */
export function AppPalette({ activeNoteId, openInActiveTab, perform, onClose }: AppPaletteProps) {
  // Fixed while the palette is open: built by the first render only.
  const [commands] = useState(() => buildAppCommands({ activeNoteId, openInActiveTab, perform }));
  return <CommandPalette commands={commands} onOpenNote={openInActiveTab} onClose={onClose} />;
}
