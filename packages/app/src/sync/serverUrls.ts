/**
 * The home server's two addresses from the one the user typed: `httpBase` for the sign-in and the API,
 * `wsUrl` for the replication socket. Both keep the host, port and path, so the token obtained at
 * `httpBase` is only ever sent to the same server. TLS unless the user explicitly wrote "http://" or
 * "ws://"; a bare host gets TLS.
 */
export interface ServerUrls {
  httpBase: string;
  wsUrl: string;
}

export function deriveServerUrls(typed: string): ServerUrls {
  const address = typed.trim().replace(/\/+$/, "");
  const plain = /^(?:http|ws):\/\//i.test(address);
  const rest = address.replace(/^(?:https?|wss?):\/\//i, "");
  return plain
    ? { httpBase: `http://${rest}`, wsUrl: `ws://${rest}` }
    : { httpBase: `https://${rest}`, wsUrl: `wss://${rest}` };
}
