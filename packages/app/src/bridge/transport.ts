/**
 * The host's low-level transport, installed by the desktop shell at document start in the top frame of the
 * local page only. Only the bridge modules use it.
 */
export interface ShellTransport {
  /** Posts one call; resolves with the host's reply text `{ok, value | error, channels?}`. */
  invoke(cmd: string, argsJson: string): Promise<string>;
  /**
   * Posts one call whose argument text comes in parts: its first message, naming the command, is posted
   * before this returns, and each part is read only when the pieces before it were taken. A part that
   * fails ends the call with that failure, and the host drops what it had received.
   */
  invokeInParts?(cmd: string, parts: AsyncIterator<string>): Promise<string>;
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
