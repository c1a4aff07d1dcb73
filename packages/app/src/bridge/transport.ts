/**
 * The host's low-level transport, installed by the desktop shell at document start in the top frame of the
 * local page only. Only the bridge modules use it.
 */
/**
 * The host's reply `{ok, value | error, channels?}`: as text, or already read when its value is a long
 * list (the host's script parses such a list piece by piece as it comes, never all of it at once).
 */
export type ShellReply = string | { ok: boolean; value?: unknown; error?: string; channels?: Record<string, number> };

export interface ShellTransport {
  /** Posts one call; resolves with the host's reply. */
  invoke(cmd: string, argsJson: string): Promise<ShellReply>;
  /**
   * Posts one call whose argument text comes in parts: its first message, naming the command, is posted
   * before this returns, and each part is read only when the pieces before it were taken. A part that
   * fails ends the call with that failure, and the host drops what it had received.
   */
  invokeInParts?(cmd: string, parts: AsyncIterator<string>): Promise<ShellReply>;
  /** Receives every channel message, in order: (channel id, message). */
  onChannelMessage(fn: (id: number, message: unknown) => void): void;
  /** Receives every event for this page: (event, payload, listener ids). */
  onEvent(fn: (event: string, payload: unknown, ids: number[]) => void): void;
}

export function transport(): ShellTransport {
  const t = (window as unknown as { __TOLVAR_SHELL__?: ShellTransport }).__TOLVAR_SHELL__;
  if (!t) throw "Le pont vers l'application de bureau est indisponible.";
  return t;
}
