import { useEffect, useRef, useState } from "react";
import { transcribeAudio } from "../aiRequests";
import { DictationRecorder, type DictationState } from "./dictation";

/** Voice dictation for the panel: the recorder's state and the text transcribed so far. The microphone never outlives the panel. */
export function useDictation(onError: (message: string | null) => void) {
  const [state, setState] = useState<DictationState>("idle");
  const [text, setText] = useState("");
  const recorder = useRef<DictationRecorder | null>(null);

  useEffect(() => {
    const dictation = new DictationRecorder((recording, signal) => transcribeAudio(recording, signal), {
      onState: setState,
      onError,
      onTranscript: (piece) => setText((d) => (d === "" ? piece : `${d} ${piece}`)),
    });
    recorder.current = dictation;
    return () => {
      dictation.dispose();
      recorder.current = null;
    };
  }, [onError]);

  const toggle = () => {
    const r = recorder.current;
    if (!r) return;
    if (r.recording) r.stop();
    else void r.start();
  };

  return { state, text, clear: () => setText(""), toggle };
}
