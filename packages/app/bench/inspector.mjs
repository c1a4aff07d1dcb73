// A client of WebKitGTK's remote inspector (the program started with WEBKIT_INSPECTOR_HTTP_SERVER): one
// WebSocket to the page, whose page and workers are reached as targets of the `Target` domain. Through the
// `ws` package: a heap snapshot is one message of many megabytes whose text may hold lone surrogates (cut
// strings), which a validating client (Node's own WebSocket) refuses by closing the connection.
import WebSocket from "ws";
import { sleep } from "./desktop-window.mjs";

/** The page's socket address once the inspector's target list (an HTML page) names it, or null after `maxMs`. */
async function pageSocket(port, maxMs) {
  const t0 = Date.now();
  while (Date.now() - t0 < maxMs) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/`)).text();
      const path = /\/socket\/\d+\/\d+\/WebPage/.exec(list);
      if (path) return `ws://127.0.0.1:${port}${path[0]}`;
    } catch {
      // not listening yet
    }
    await sleep(500);
  }
  return null;
}

/**
 * Connects to the page; answers { page(method, params, timeoutMs), targets, on, close }. `page` sends a command
 * to the page's own target and answers its result (throws on a protocol error or when no answer comes).
 */
async function connectOnce(port, maxMs) {
  const url = await pageSocket(port, maxMs);
  if (!url) throw new Error(`the inspector on port ${port} listed no page`);
  const socket = new WebSocket(url, { skipUTF8Validation: true, maxPayload: 2 ** 31 - 1, perMessageDeflate: false });
  await new Promise((ok, fail) => {
    socket.once("open", ok);
    socket.once("error", () => fail(new Error(`inspector socket ${url} refused`)));
  });
  const targets = new Map();
  /** the page's workers, once `Worker.enable` has announced them: id → { workerId, url } */
  const workers = new Map();
  const pending = new Map();
  const listeners = new Set();
  let nextId = 1;
  const received = (raw) => {
    const message = JSON.parse(raw);
    if (message.id !== undefined && pending.has(message.id)) {
      const { ok, fail } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) fail(new Error(JSON.stringify(message.error)));
      else ok(message.result);
      return;
    }
    if (message.method === "Target.targetCreated") targets.set(message.params.targetInfo.targetId, message.params.targetInfo);
    if (message.method === "Target.targetDestroyed") targets.delete(message.params.targetId);
    if (message.method === "Worker.workerCreated") workers.set(message.params.workerId, message.params);
    if (message.method === "Worker.workerTerminated") workers.delete(message.params.workerId);
    if (message.method === "Target.dispatchMessageFromTarget" || message.method === "Worker.dispatchMessageFromWorker") {
      received(message.params.message);
    }
    else for (const listen of listeners) listen(message);
  };
  socket.on("message", (data) => received(data.toString()));
  socket.on("error", () => undefined); // a close follows
  socket.on("close", () => {
    for (const { fail } of pending.values()) fail(new Error("the inspector closed the connection"));
    pending.clear();
  });
  const send = (method, params, targetId, timeoutMs) =>
    new Promise((ok, fail) => {
      const id = nextId++;
      const timer = setTimeout(() => {
        pending.delete(id);
        fail(new Error(`${method}: no answer within ${timeoutMs / 1000} s`));
      }, timeoutMs);
      const settle = (f) => (v) => {
        clearTimeout(timer);
        f(v);
      };
      pending.set(id, { ok: settle(ok), fail: settle(fail) });
      const inner = JSON.stringify({ id, method, params });
      if (targetId === null) socket.send(inner);
      else if (targetId.worker) socket.send(JSON.stringify({ id: nextId++, method: "Target.sendMessageToTarget", params: { targetId: targetId.page, message: JSON.stringify({ id: nextId++, method: "Worker.sendMessageToWorker", params: { workerId: targetId.worker, message: inner } }) } }));
      else socket.send(JSON.stringify({ id: nextId++, method: "Target.sendMessageToTarget", params: { targetId, message: inner } }));
    });
  for (let i = 0; i < 50 && ![...targets.values()].some((t) => t.type === "page"); i++) await sleep(100);
  const pageTarget = [...targets.values()].find((t) => t.type === "page");
  if (!pageTarget) {
    socket.terminate(); // the inspector serves one client at a time: an open socket would hide the page from the next
    throw new Error("the inspector listed no page target");
  }
  return {
    targets,
    /** a command to the page; a page that stopped answering (reloaded as a new target) fails after `timeoutMs` */
    page: (method, params = {}, timeoutMs = 30_000) => send(method, params, pageTarget.targetId, timeoutMs),
    workers,
    /** a command to one of the page's workers (see `workers`) */
    worker: (workerId, method, params = {}, timeoutMs = 30_000) =>
      send(method, params, { page: pageTarget.targetId, worker: workerId }, timeoutMs),
    /** calls back with each event the page sends (unwrapped) */
    on: (listen) => listeners.add(listen),
    // dropped at once: a closing handshake the inspector leaves unanswered would keep the next client out
    close: () => socket.terminate(),
  };
}

/**
 * Connects, trying again for up to `maxMs`: the inspector serves one client at a time and lists the page to
 * a new one only once it has let the last one go.
 */
export async function connectInspector(port, maxMs = 60_000) {
  const t0 = Date.now();
  for (;;) {
    try {
      return await connectOnce(port, maxMs);
    } catch (e) {
      if (Date.now() - t0 >= maxMs) throw e;
      await sleep(1000);
    }
  }
}

/**
 * Evaluates an expression in the page and answers its value (by value: JSON-able results); a promise is
 * awaited (the page's Runtime.evaluate answers a promise as an object, awaited through Runtime.awaitPromise).
 */
export async function evaluate(inspector, expression, timeoutMs) {
  const evaluated = await inspector.page("Runtime.evaluate", { expression, returnByValue: false }, timeoutMs);
  let { result, wasThrown } = evaluated;
  if (!wasThrown && result.className === "Promise") {
    ({ result, wasThrown } = await inspector.page("Runtime.awaitPromise", { promiseObjectId: result.objectId, returnByValue: true }, timeoutMs));
  } else if (!wasThrown && result.objectId) {
    ({ result, wasThrown } = await inspector.page("Runtime.callFunctionOn", {
      objectId: result.objectId, functionDeclaration: "function () { return this; }", returnByValue: true,
    }, timeoutMs));
  }
  if (wasThrown) throw new Error(`page threw: ${result.description ?? JSON.stringify(result)}`);
  return result.value;
}
