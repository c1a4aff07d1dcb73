/**
 * App-wide events of the desktop host: `listen` subscribes to an event by name (from any source: the host,
 * this page or another window), `emit` sends one to every window, `emitTo` to one window by its label.
 */
import { invoke } from "./core";
import { transport } from "./transport";

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

type Handler = (e: ShellEvent<never>) => void;
const handlers = new Map<number, Handler>();
let nextHandler = 1;
let wired = false;

function wire(): void {
  if (wired) return;
  wired = true;
  transport().onEvent((event, payload, ids) => {
    for (const id of ids) {
      const h = handlers.get(id);
      if (h) h({ event, payload: payload as never });
    }
  });
}

export async function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<() => void> {
  wire();
  const id = nextHandler++;
  handlers.set(id, handler as Handler);
  try {
    await invoke("plugin:event|listen", { event, handler: id });
  } catch (e) {
    handlers.delete(id);
    throw e;
  }
  return () => {
    if (!handlers.delete(id)) return;
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
