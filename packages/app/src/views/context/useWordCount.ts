import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { useSharedNoteText } from "../../store";
import { wordCount } from "./noteDetails";
import { changesOfDelta, recount } from "./wordTally";

/**
 * The note's word count, following every change of its shared text at once. The whole text is
 * counted when the note (or its text) is first seen; after that each change counts again only the
 * words it touched, so a key in a long note costs the same as in a short one.
 */
export function useWordCount(noteId: string): number {
  const ytext = useSharedNoteText(noteId);
  const [tally, setTally] = useState(() => ({ of: ytext, words: ytext ? wordCount(ytext.toString()) : 0 }));
  useEffect(() => {
    if (!ytext) {
      setTally({ of: null, words: 0 });
      return;
    }
    // Counted again here: the text may have changed between the first render and now.
    let text = ytext.toString();
    let words = wordCount(text);
    setTally({ of: ytext, words });
    const observer = (event: Y.YTextEvent) => {
      const next = ytext.toString();
      words = recount(words, text, next, changesOfDelta(event.delta));
      text = next;
      setTally({ of: ytext, words });
    };
    ytext.observe(observer);
    return () => ytext.unobserve(observer);
  }, [ytext]);
  return tally.of === ytext ? tally.words : ytext ? wordCount(ytext.toString()) : 0;
}
