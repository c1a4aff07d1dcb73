import { useEffect, useState } from "react";
import { getNoteText } from "../store";

/**
 * The note's text as a string, following every change (local or remote) at once; empty when the note
 * has no text. Follows the new note when the id changes.
 */
export function useNoteText(noteId: string): string {
  const [text, setText] = useState(() => getNoteText(noteId)?.toString() ?? "");
  useEffect(() => {
    const ytext = getNoteText(noteId);
    setText(ytext?.toString() ?? "");
    if (!ytext) return;
    const observer = () => setText(ytext.toString());
    ytext.observe(observer);
    return () => ytext.unobserve(observer);
  }, [noteId]);
  return text;
}
