/**
 * A stand-in for the user's home server on 127.0.0.1, for tests: the sign-in endpoints (desktop token and
 * browser cookie session), and the y-websocket replication of one document per room, with awareness.
 * Sockets are accepted only with a token it issued (query parameter `token`) or a session cookie. Any
 * other GET can be passed to another server (the sources' dev server), so a page it "serves" replicates
 * with the host that served it. A browser sign-out must carry the session's CSRF token, as on the real
 * server; with `orvel` it also answers the operations assistant's calls from a script.
 *
 *   const home = await startHomeServer({ users: { camille: "s3cret" } });
 *   home.url            // "http://127.0.0.1:<port>" + basePath
 *   home.doc("tolvar")  // the server's replica
 */
import { createServer, request as httpRequest, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import { randomBytes } from "node:crypto";
import { WebSocketServer, type WebSocket } from "ws";
import * as Y from "yjs";
import * as encoding from "lib0/encoding";
import * as decoding from "lib0/decoding";
import * as syncProtocol from "y-protocols/sync";
import * as awarenessProtocol from "y-protocols/awareness";

export interface LoginAnswer {
  status: number;
  body?: unknown;
  /** A body sent as is (not JSON). */
  raw?: string;
  headers?: Record<string, string>;
}

export interface HomeServerOptions {
  /** user name → password */
  users?: Record<string, string>;
  /** A path the server lives under, e.g. "/maison". */
  basePath?: string;
  loginEnabled?: boolean;
  /** Answers every sign-in in place of the user check (refusal tests). */
  loginAnswer?: (body: unknown) => LoginAnswer;
  /** GET requests the server does not handle go there (an http://host:port/ address). */
  proxyTo?: string;
  /** Serves a scripted operations assistant under "/api/v1/orvel" (see `orvelRoutes`). */
  orvel?: boolean;
}

/** How a state-changing browser call carried its anti-forgery token. */
export type CsrfCheck = "valid" | "missing" | "wrong";

export interface OrvelCall {
  method: string;
  path: string;
  /** "token": a bearer token this server issued; "session": the browser's session cookie. */
  auth: "token" | "session" | "none";
  csrf: CsrfCheck;
}

export interface HomeServer {
  url: string;
  port: number;
  /** Bodies of the sign-in requests received, in order. */
  logins: unknown[];
  /** Request paths (with query) of every socket attempt, accepted or not. */
  sockets: string[];
  tokens: Set<string>;
  /** Every browser sign-out, with how its CSRF token matched the session's. */
  logouts: { csrf: CsrfCheck }[];
  /** Every call to the operations assistant, in order. */
  orvelCalls: OrvelCall[];
  /** The next conversation reads answer these statuses, one each, with a proxy's HTML page as body. */
  failOrvelPolls(...statuses: number[]): void;
  doc(room: string): Y.Doc;
  /** Closes every open replication socket (the clients then reconnect by themselves). */
  dropSockets(): void;
  /** As a restart that keeps the documents: every token and browser session is forgotten, every socket dropped. */
  endSessions(): void;
  close(): Promise<void>;
}

const messageSync = 0;
const messageAwareness = 1;
const messageQueryAwareness = 3;

interface Room {
  doc: Y.Doc;
  awareness: awarenessProtocol.Awareness;
  conns: Map<WebSocket, Set<number>>;
}

function send(ws: WebSocket, data: Uint8Array): void {
  if (ws.readyState === ws.OPEN) ws.send(data);
}

function createRoom(): Room {
  const doc = new Y.Doc();
  const awareness = new awarenessProtocol.Awareness(doc);
  awareness.setLocalState(null);
  const room: Room = { doc, awareness, conns: new Map() };
  doc.on("update", (update: Uint8Array) => {
    const encoder = encoding.createEncoder();
    encoding.writeVarUint(encoder, messageSync);
    syncProtocol.writeUpdate(encoder, update);
    const message = encoding.toUint8Array(encoder);
    for (const ws of room.conns.keys()) send(ws, message);
  });
  awareness.on(
    "update",
    ({ added, updated, removed }: { added: number[]; updated: number[]; removed: number[] }, origin: unknown) => {
      const changed = [...added, ...updated, ...removed];
      const controlled = room.conns.get(origin as WebSocket);
      if (controlled) {
        for (const id of added) controlled.add(id);
        for (const id of removed) controlled.delete(id);
      }
      const encoder = encoding.createEncoder();
      encoding.writeVarUint(encoder, messageAwareness);
      encoding.writeVarUint8Array(encoder, awarenessProtocol.encodeAwarenessUpdate(awareness, changed));
      const message = encoding.toUint8Array(encoder);
      for (const ws of room.conns.keys()) send(ws, message);
    },
  );
  return room;
}

function join(room: Room, ws: WebSocket): void {
  room.conns.set(ws, new Set());
  ws.binaryType = "arraybuffer";
  ws.on("message", (data: ArrayBuffer) => {
    try {
      const decoder = decoding.createDecoder(new Uint8Array(data));
      const encoder = encoding.createEncoder();
      const type = decoding.readVarUint(decoder);
      if (type === messageSync) {
        encoding.writeVarUint(encoder, messageSync);
        syncProtocol.readSyncMessage(decoder, encoder, room.doc, ws);
        if (encoding.length(encoder) > 1) send(ws, encoding.toUint8Array(encoder));
      } else if (type === messageAwareness) {
        awarenessProtocol.applyAwarenessUpdate(room.awareness, decoding.readVarUint8Array(decoder), ws);
      } else if (type === messageQueryAwareness) {
        encoding.writeVarUint(encoder, messageAwareness);
        const ids = [...room.awareness.getStates().keys()];
        encoding.writeVarUint8Array(encoder, awarenessProtocol.encodeAwarenessUpdate(room.awareness, ids));
        send(ws, encoding.toUint8Array(encoder));
      }
    } catch {
      ws.close();
    }
  });
  ws.on("close", () => {
    const controlled = room.conns.get(ws);
    room.conns.delete(ws);
    if (controlled?.size) awarenessProtocol.removeAwarenessStates(room.awareness, [...controlled], null);
  });
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, messageSync);
  syncProtocol.writeSyncStep1(encoder, room.doc);
  send(ws, encoding.toUint8Array(encoder));
  const states = room.awareness.getStates();
  if (states.size > 0) {
    const aw = encoding.createEncoder();
    encoding.writeVarUint(aw, messageAwareness);
    encoding.writeVarUint8Array(aw, awarenessProtocol.encodeAwarenessUpdate(room.awareness, [...states.keys()]));
    send(ws, encoding.toUint8Array(aw));
  }
}

async function readBody(req: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString("utf8");
}

interface OrvelConversation {
  messages: { id: string; role: string; content: string; engine?: string; durationMs?: number }[];
  /** Polls left before the pending question is answered; each shows a progress record. */
  pendingPolls: number;
  pendingQuestion: string | null;
}

/**
 * The scripted assistant: each question is "thought about" over two polls (first choosing an engine, then
 * "ollama-pc" with four tools) and answered on the third, in Markdown, naming the question.
 */
function orvelRoutes() {
  const conversations = new Map<string, OrvelConversation>();
  const ask = (c: OrvelConversation, message: string) => {
    c.messages.push({ id: `m${c.messages.length + 1}`, role: "user", content: message });
    c.pendingPolls = 2;
    c.pendingQuestion = message;
  };
  return (method: string, path: string, body: Record<string, unknown>): { status: number; body: unknown } => {
    if (method === "GET" && path === "/status") return { status: 200, body: { notes: true } };
    if (method === "POST" && path === "/chat/conversations") {
      const id = `conv-${conversations.size + 1}`;
      const c: OrvelConversation = { messages: [], pendingPolls: 0, pendingQuestion: null };
      conversations.set(id, c);
      ask(c, String(body.message ?? ""));
      return { status: 200, body: { conversationId: id } };
    }
    const match = /^\/chat\/conversations\/([^/]+)(\/messages|\/save-to-notes)?$/.exec(path);
    const c = match ? conversations.get(decodeURIComponent(match[1]!)) : undefined;
    if (!match || !c) return { status: 404, body: { error: "Conversation inconnue." } };
    if (method === "POST" && match[2] === "/messages") {
      ask(c, String(body.message ?? ""));
      return { status: 200, body: { ok: true } };
    }
    if (method === "POST" && match[2] === "/save-to-notes") return { status: 200, body: { folder: "Orvel" } };
    if (method !== "GET" || match[2]) return { status: 405, body: { error: "Méthode refusée." } };
    if (c.pendingPolls > 0) {
      c.pendingPolls--;
      const progress = c.pendingPolls === 1 ? { engine: "", tools: [] } : { engine: "ollama-pc", tools: ["df", "zpool", "smartctl", "journal"] };
      return { status: 200, body: { messages: c.messages, progress } };
    }
    if (c.pendingQuestion !== null) {
      c.messages.push({
        id: `m${c.messages.length + 1}`,
        role: "assistant",
        content: `**${c.pendingQuestion}** : tout va bien.`,
        engine: "ollama-pc",
        durationMs: 1200,
      });
      c.pendingQuestion = null;
    }
    return { status: 200, body: { messages: c.messages, progress: null } };
  };
}

function cookieSession(req: IncomingMessage): string | null {
  const match = /(?:^|;\s*)tolvar_session=([^;]+)/.exec(req.headers.cookie ?? "");
  return match ? match[1]! : null;
}

export async function startHomeServer(options: HomeServerOptions = {}): Promise<HomeServer> {
  const base = (options.basePath ?? "").replace(/\/+$/, "");
  const users = options.users ?? {};
  const loginEnabled = options.loginEnabled ?? true;
  const rooms = new Map<string, Room>();
  const tokens = new Set<string>();
  const sessions = new Map<string, string>();
  const logins: unknown[] = [];
  const sockets: string[] = [];
  const logouts: { csrf: CsrfCheck }[] = [];
  const orvelCalls: OrvelCall[] = [];
  const orvel = options.orvel ? orvelRoutes() : null;
  const orvelPollFailures: number[] = [];
  const csrfCheck = (req: IncomingMessage, session: string | null): CsrfCheck => {
    const sent = req.headers["x-csrf-token"];
    if (!sent) return "missing";
    return session !== null && sent === sessions.get(session) ? "valid" : "wrong";
  };
  const room = (name: string) => {
    let r = rooms.get(name);
    if (!r) rooms.set(name, (r = createRoom()));
    return r;
  };

  const cors = (req: IncomingMessage): Record<string, string> => ({
    "access-control-allow-origin": req.headers.origin ?? "*",
    "access-control-allow-headers": "content-type, authorization, x-csrf-token",
    "access-control-allow-methods": "GET, POST, OPTIONS",
  });
  const json = (req: IncomingMessage, res: ServerResponse, status: number, body: unknown, extra: Record<string, string> = {}) => {
    res.writeHead(status, { ...cors(req), "content-type": "application/json", ...extra });
    res.end(JSON.stringify(body));
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors(req)).end();
      return;
    }
    if (req.method === "POST" && url.pathname === `${base}/auth/login`) {
      let body: unknown = null;
      try {
        body = JSON.parse(await readBody(req));
      } catch {
        body = null;
      }
      logins.push(body);
      if (options.loginAnswer) {
        const answer = options.loginAnswer(body);
        res.writeHead(answer.status, { ...cors(req), "content-type": "application/json", ...answer.headers });
        res.end(answer.raw ?? (answer.body === undefined ? "" : JSON.stringify(answer.body)));
        return;
      }
      if (!loginEnabled) return json(req, res, 403, { error: "Connexions désactivées sur le serveur." });
      const { username, password, client } = (body ?? {}) as Record<string, unknown>;
      const valid = typeof username === "string" && typeof password === "string" && users[username] === password;
      if (!valid) return json(req, res, 401, { error: "Identifiants incorrects." });
      if (client === "desktop") {
        const token = randomBytes(18).toString("base64url");
        tokens.add(token);
        return json(req, res, 200, { token });
      }
      const id = randomBytes(18).toString("hex");
      const csrf = randomBytes(12).toString("hex");
      sessions.set(id, csrf);
      return json(req, res, 200, { user: { username }, csrf }, { "set-cookie": `tolvar_session=${id}; HttpOnly; Path=/; SameSite=Strict` });
    }
    if (req.method === "GET" && url.pathname === `${base}/auth/me`) {
      const id = cookieSession(req);
      const csrf = id ? sessions.get(id) : undefined;
      return json(req, res, 200, csrf ? { authenticated: true, loginEnabled, csrf } : { authenticated: false, loginEnabled });
    }
    if (req.method === "POST" && url.pathname === `${base}/auth/logout`) {
      // A state-changing call: the session's CSRF token must come with the cookie.
      const id = cookieSession(req);
      const csrf = csrfCheck(req, id);
      logouts.push({ csrf });
      if (!id || !sessions.has(id)) return json(req, res, 401, { error: "Non connecté." });
      if (csrf !== "valid") return json(req, res, 403, { error: "Jeton CSRF invalide." });
      sessions.delete(id);
      return json(req, res, 200, { ok: true }, { "set-cookie": "tolvar_session=; HttpOnly; Path=/; SameSite=Strict; Max-Age=0" });
    }
    if (orvel && url.pathname.startsWith(`${base}/api/v1/orvel/`)) {
      const path = url.pathname.slice(`${base}/api/v1/orvel`.length);
      const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? "")?.[1];
      const session = cookieSession(req);
      const auth = bearer && tokens.has(bearer) ? "token" : session && sessions.has(session) ? "session" : "none";
      const csrf = csrfCheck(req, session);
      orvelCalls.push({ method: req.method ?? "", path, auth, csrf });
      if (auth === "none") return json(req, res, 401, { error: "Non connecté." });
      if (auth === "session" && req.method !== "GET" && csrf !== "valid") return json(req, res, 403, { error: "Jeton CSRF invalide." });
      let body: Record<string, unknown> = {};
      try {
        const text = await readBody(req);
        if (text) body = JSON.parse(text) as Record<string, unknown>;
      } catch {
        return json(req, res, 400, { error: "Corps illisible." });
      }
      const failure = req.method === "GET" && path.startsWith("/chat/conversations/") ? orvelPollFailures.shift() : undefined;
      if (failure !== undefined) {
        res.writeHead(failure, { ...cors(req), "content-type": "text/html" }).end("<html><body>Bad Gateway</body></html>");
        return;
      }
      const answer = orvel(req.method ?? "", path, body);
      return json(req, res, answer.status, answer.body);
    }
    if (req.method === "GET" && options.proxyTo) {
      const target = new URL(req.url ?? "/", options.proxyTo);
      const upstream = httpRequest(target, { method: "GET", headers: { ...req.headers, host: target.host } }, (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      });
      upstream.on("error", () => res.writeHead(502).end());
      upstream.end();
      return;
    }
    res.writeHead(404, cors(req)).end();
  });

  const wss = new WebSocketServer({ noServer: true });
  server.on("upgrade", (req: IncomingMessage, socket: Socket, head: Buffer) => {
    const url = new URL(req.url ?? "/", "http://x");
    sockets.push(req.url ?? "");
    const token = url.searchParams.get("token");
    const session = cookieSession(req);
    const allowed = (token !== null && tokens.has(token)) || (session !== null && sessions.has(session));
    const prefix = `${base}/`;
    if (!allowed || !url.pathname.startsWith(prefix)) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n");
      return;
    }
    const name = decodeURIComponent(url.pathname.slice(prefix.length));
    wss.handleUpgrade(req, socket, head, (ws) => join(room(name), ws));
  });

  const dropSockets = () => {
    for (const r of rooms.values()) for (const ws of r.conns.keys()) ws.terminate();
  };

  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}${base}`,
    port,
    logins,
    sockets,
    tokens,
    logouts,
    orvelCalls,
    failOrvelPolls: (...statuses) => void orvelPollFailures.push(...statuses),
    doc: (name) => room(name).doc,
    dropSockets,
    endSessions: () => {
      tokens.clear();
      sessions.clear();
      dropSockets();
    },
    close: async () => {
      for (const ws of wss.clients) ws.terminate();
      wss.close();
      for (const r of rooms.values()) r.awareness.destroy();
      server.closeAllConnections();
      await new Promise<void>((ok) => server.close(() => ok()));
    },
  };
}
