import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type MouseEvent } from "react";
import { useReturnFocus } from "./useReturnFocus";

/** The page's modal alert, confirm and prompt: promise-returning, queued first in, first out. */

export interface DialogOptions {
  title?: string;
  message?: string;
  placeholder?: string;
  defaultValue?: string;
  confirmLabel?: string;
  danger?: boolean;
}

type DialogRequest =
  | { kind: "alert"; options: DialogOptions; resolve: () => void }
  | { kind: "confirm"; options: DialogOptions; resolve: (ok: boolean) => void }
  | { kind: "prompt"; options: DialogOptions; resolve: (text: string | null) => void };

let dialogEnqueue: ((request: DialogRequest) => void) | null = null;

export function alertDialog(options: DialogOptions = {}): Promise<void> {
  return new Promise((resolve) => {
    if (dialogEnqueue) dialogEnqueue({ kind: "alert", options, resolve: () => resolve() });
    else resolve();
  });
}

export function confirmDialog(options: DialogOptions = {}): Promise<boolean> {
  return new Promise((resolve) => {
    if (dialogEnqueue) dialogEnqueue({ kind: "confirm", options, resolve });
    else resolve(false);
  });
}

export function promptDialog(options: DialogOptions = {}): Promise<string | null> {
  return new Promise((resolve) => {
    if (dialogEnqueue) dialogEnqueue({ kind: "prompt", options, resolve });
    else resolve(null);
  });
}

export function DialogHost() {
  const [queue, setQueue] = useState<DialogRequest[]>([]);

  useEffect(() => {
    const enqueue = (request: DialogRequest) => setQueue((q) => [...q, request]);
    dialogEnqueue = enqueue;
    return () => {
      if (dialogEnqueue === enqueue) dialogEnqueue = null;
    };
  }, []);

  const head = queue[0];
  if (!head) return null;
  // Keyed by the request object so each dialog gets fresh fields and its own focus.
  return <DialogCard key={requestKey(head)} request={head} onDone={() => setQueue((q) => (q[0] === head ? q.slice(1) : q))} />;
}

const requestKeys = new WeakMap<DialogRequest, number>();
let nextKey = 1;
function requestKey(request: DialogRequest): number {
  let key = requestKeys.get(request);
  if (key === undefined) requestKeys.set(request, (key = nextKey++));
  return key;
}

function DialogCard({ request, onDone }: { request: DialogRequest; onDone: () => void }) {
  const { kind, options } = request;
  const inputRef = useRef<HTMLInputElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const submitRef = useRef<HTMLButtonElement>(null);
  const backdropRef = useRef<HTMLDivElement>(null);
  const done = useRef(false);
  useReturnFocus(backdropRef);
  const danger = kind === "confirm" && options.danger === true;

  useEffect(() => {
    if (kind === "prompt") {
      inputRef.current?.focus();
      inputRef.current?.select();
    } else if (danger) cancelRef.current?.focus();
    else submitRef.current?.focus();
  }, [kind, danger]);

  const finish = (submitted: boolean) => {
    if (done.current) return;
    done.current = true;
    if (request.kind === "confirm") request.resolve(submitted);
    else if (request.kind === "prompt") request.resolve(submitted ? (inputRef.current?.value ?? "") : null);
    else request.resolve();
    onDone();
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    finish(true);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    // Window-level Escape handlers behind the dialog must not act as well.
    e.stopPropagation();
    e.nativeEvent.stopImmediatePropagation();
    e.preventDefault();
    finish(false);
  };
  const onBackdropPress = (e: MouseEvent) => {
    if (e.target === e.currentTarget) finish(false);
  };

  const title = options.title ?? "";
  const submitLabel = kind === "alert" ? "OK" : options.confirmLabel || "Valider";
  return (
    <div ref={backdropRef} className="modal-backdrop" onMouseDown={onBackdropPress} onKeyDown={onKeyDown}>
      <form
        className="dialog-card"
        role={kind === "alert" ? "alertdialog" : "dialog"}
        aria-modal="true"
        aria-label={title}
        onSubmit={onSubmit}
      >
        <h2>{title}</h2>
        {options.message ? <p>{options.message}</p> : null}
        {kind === "prompt" ? (
          <input ref={inputRef} type="text" defaultValue={options.defaultValue ?? ""} placeholder={options.placeholder} />
        ) : null}
        <div className="dialog-actions">
          {kind !== "alert" ? (
            <button ref={cancelRef} type="button" className="ghost-btn" onClick={() => finish(false)}>
              Annuler
            </button>
          ) : null}
          <button ref={submitRef} type="submit" className={danger ? "danger-btn" : "primary-btn"}>
            {submitLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
