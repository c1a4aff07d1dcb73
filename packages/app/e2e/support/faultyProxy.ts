/**
 * A proxy on 127.0.0.1 in front of a stand-in server, for tests of an outside part that fails. Its mode
 * can change at any time and applies to the connections that arrive from then on:
 *   "pass"   forwards HTTP requests and WebSocket upgrades unchanged;
 *   "down"   drops every new connection at once (as a stopped server or a lost network does);
 *   "hold"   accepts connections and never answers them;
 *   "refuse" forwards HTTP requests, but accepts every WebSocket and closes it at once with `refuseCode`.
 *
 *   const proxy = await startFaultyProxy(home.url, "down");
 *   proxy.url           // "http://127.0.0.1:<port>"
 *   proxy.setMode("pass");
 */
import { createServer, request as httpRequest, type IncomingMessage } from "node:http";
import { connect, type AddressInfo, type Socket } from "node:net";
import { WebSocketServer } from "ws";

export type ProxyMode = "pass" | "down" | "hold" | "refuse";

export interface FaultyProxy {
  url: string;
  setMode(mode: ProxyMode, refuseCode?: number): void;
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

  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", () => ok()));
  const { port } = server.address() as AddressInfo;
  const proxy: FaultyProxy = {
    url: `http://127.0.0.1:${port}`,
    upgrades: 0,
    refused: 0,
    requests: [],
    setMode(next, code = 4403) {
      mode = next;
      refuseCode = code;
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
