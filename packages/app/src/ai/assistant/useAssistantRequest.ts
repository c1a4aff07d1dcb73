import { useCallback, useEffect, useRef, useState } from "react";
import { aiComplete } from "../aiRequests";
import { isAiReady } from "../aiSettings";
import { assistantPrompt, assistantSystemPrompt } from "./assistantTexts";

const blank = (s: string) => s.trim() === "";
export const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * The assistant's request to the model: one at a time, its answer shown as it streams in, stopped by the
 * user or when the panel goes. `complete` says the answer arrived whole: only such an answer may replace text,
 * not one cut by a failure or by "Arrêter".
 */
export function useAssistantRequest() {
  const [result, setResult] = useState("");
  const [busy, setBusy] = useState(false);
  const [complete, setComplete] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const controller = useRef<AbortController | null>(null);
  const busyNow = useRef(false);

  const cancel = useCallback(() => {
    controller.current?.abort();
  }, []);
  // The request never outlives the panel.
  useEffect(() => () => controller.current?.abort(), []);

  const run = async (text: string, instructionText: string) => {
    if (blank(instructionText) || blank(text) || busyNow.current || !isAiReady()) return;
    controller.current?.abort();
    const mine = new AbortController();
    controller.current = mine;
    busyNow.current = true;
    setBusy(true);
    setError(null);
    setResult("");
    setComplete(false);
    try {
      const answer = await aiComplete({
        system: assistantSystemPrompt,
        prompt: assistantPrompt(instructionText, text),
        signal: mine.signal,
        // A stopped request's late pieces are dropped.
        onChunk: (piece) => {
          if (!mine.signal.aborted) setResult((r) => r + piece);
        },
      });
      if (!mine.signal.aborted) {
        setResult(answer);
        setComplete(true);
      }
    } catch (e) {
      if (!mine.signal.aborted) setError(messageOf(e));
    } finally {
      if (controller.current === mine) {
        busyNow.current = false;
        setBusy(false);
      }
    }
  };

  const stop = () => {
    cancel();
    busyNow.current = false;
    setBusy(false);
  };

  return { result, busy, complete, error, setError, run, stop, cancel };
}
