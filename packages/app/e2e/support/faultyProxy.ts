/**
 * A proxy on 127.0.0.1 in front of a stand-in server, for tests of an outside part that fails. Its mode
 * can change at any time and applies to the connections that arrive from then on:
 *   "pass"   forwards HTTP requests and WebSocket upgrades unchanged;
 *   "down"   drops every new connection at once (as a stopped server or a lost network does);
 *   "hold"   accepts connections and never answers them;
 *   "refuse" forwards HTTP requests, but accepts every WebSocket and closes it at once with `refuseCode`;
 *   "cut"    forwards HTTP requests and carries each WebSocket through to the server, so it opens and
 *            syncs, then closes it with `refuseCode` `cutAfterMs` after its opening.
 *
 *   const proxy = await startFaultyProxy(home.url, "down");
 *   proxy.url           // "http://127.0.0.1:<port>"
 *   proxy.setMode("pass");
 *   proxy.setMode("cut", 4403, 300);
 */
import { createServer, request as httpRequest, type IncomingMessage } from "node:http";
import { connect, type AddressInfo, type Socket } from "node:net";
import { WebSocket, WebSocketServer, type RawData } from "ws";

export type ProxyMode = "pass" | "down" | "hold" | "refuse" | "cut";

export interface FaultyProxy {
  url: string;
  setMode(mode: ProxyMode, refuseCode?: number, cutAfterMs?: number): void;
  /** Upgrade requests that reached the proxy, in every mode. */
  upgrades: number;
  /** Connections dropped while "down". */
  refused: number;
  /** HTTP requests (not upgrades) that reached the proxy, by path. */
  requests: string[];
  close(): Promise<void>;
}

export async function startFaultyProxy(target: string, initial: ProxyMode = "pass"): Promise<FaultyProxy> {
  const to = new URL(target);
  let mode = initial;
  let refuseCode = 4403;
  let cutAfterMs = 0;
  const held = new Set<Socket>();
  const sockets = new Set<Socket>();
  const wss = new WebSocketServer({ noServer: true });

  const server = createServer((req, res) => {
    proxy.requests.push(req.url ?? "");
    if (mode === "hold") return;
    const out = httpRequest(
      { host: to.hostname, port: to.port, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      },
    );
    out.on("error", () => res.destroy());
    req.pipe(out);
  });
  server.on("connection", (socket: Socket) => {
    if (mode === "down") {
      // Reset, as a closed port answers; a plain close leaves some clients waiting for an answer.
      proxy.refused++;
      socket.resetAndDestroy();
      return;
    }
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    if (mode === "hold") held.add(socket);
  });
  server.on("upgrade", (req: IncomingMessage, socket: Socket, head: Buffer) => {
    proxy.upgrades++;
    if (mode === "hold") return;
    if (mode === "refuse") {
      wss.handleUpgrade(req, socket, head, (ws) => ws.close(refuseCode, "refusé"));
      return;
    }
    if (mode === "cut") {
      const code = refuseCode;
      const after = cutAfterMs;
      wss.handleUpgrade(req, socket, head, (ws) => relayThenCut(ws, req, code, after));
      return;
    }
    const upstream = connect(Number(to.port), to.hostname, () => {
      const lines = [`${req.method} ${req.url} HTTP/${req.httpVersion}`];
      for (let i = 0; i < req.rawHeaders.length; i += 2) lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      upstream.write(`${lines.join("\r\n")}\r\n\r\n`);
      if (head.length > 0) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    sockets.add(upstream);
    upstream.on("close", () => sockets.delete(upstream));
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
    socket.on("close", () => upstream.destroy());
  });

  /** Both ends of a WebSocket through this proxy, so that it can close the page's side with a code. */
  const relayThenCut = (client: WebSocket, req: IncomingMessage, code: number, after: number) => {
    const headers: Record<string, string> = {};
    if (req.headers.cookie) headers.cookie = req.headers.cookie;
    const upstream = new WebSocket(`ws://${to.host}${req.url ?? "/"}`, { headers });
    const early: { data: RawData; binary: boolean }[] = [];
    client.on("message", (data, binary) => {
      if (upstream.readyState === WebSocket.OPEN) upstream.send(data, { binary });
      else early.push({ data, binary });
    });
    upstream.on("open", () => {
      for (const m of early.splice(0)) upstream.send(m.data, { binary: m.binary });
    });
    upstream.on("message", (data, binary) => {
      if (client.readyState === WebSocket.OPEN) client.send(data, { binary });
    });
    upstream.on("error", () => client.terminate());
    upstream.on("close", () => client.terminate());
    client.on("close", () => upstream.terminate());
    setTimeout(() => {
      // The server's end goes quietly: the page must see the code, not a loss.
      upstream.removeAllListeners("close");
      upstream.removeAllListeners("error");
      upstream.on("error", () => {});
      upstream.terminate();
      if (client.readyState === WebSocket.OPEN) client.close(code, "refusé");
    }, after);
  };

  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", () => ok()));
  const { port } = server.address() as AddressInfo;
  const proxy: FaultyProxy = {
    url: `http://127.0.0.1:${port}`,
    upgrades: 0,
    refused: 0,
    requests: [],
    setMode(next, code = 4403, cutMs = 0) {
      mode = next;
      refuseCode = code;
      cutAfterMs = cutMs;
      // Connections held so far are let go, as a server that comes back drops what it never answered.
      if (next !== "hold") {
        for (const s of held) s.destroy();
        held.clear();
      }
    },
    async close() {
      for (const s of sockets) s.destroy();
      wss.close();
      await new Promise<void>((ok) => server.close(() => ok()));
    },
  };
  return proxy;
}
