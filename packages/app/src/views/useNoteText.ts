import { useEffect, useState } from "react";
import { useSharedNoteText } from "../store";

/**
 * The note's text as a string, following every change (local or remote) at once; empty while the note
 * has no text. Follows the new note when the id changes, and the text once it arrives.
 */
export function useNoteText(noteId: string): string {
  const ytext = useSharedNoteText(noteId);
  const [text, setText] = useState(() => ytext?.toString() ?? "");
  useEffect(() => {
    setText(ytext?.toString() ?? "");
    if (!ytext) return;
    const observer = () => setText(ytext.toString());
    ytext.observe(observer);
    return () => ytext.unobserve(observer);
  }, [ytext]);
  return text;
}
