import { createServer as createHttpServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve } from "node:path";
import type { AddressInfo } from "node:net";
import { createServer as createViteServer, type ViteDevServer } from "vite";
import { inject } from "vitest";

const appDir = resolve(import.meta.dirname, "../..");

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".png": "image/png",
  ".json": "application/json",
};

export interface Served {
  url: string;
  close(): Promise<void>;
}

export type Route = (req: IncomingMessage, res: ServerResponse) => void;

/**
 * Serves the built page (dist/) on 127.0.0.1, the way a browser would load it; `routes` answer given
 * paths (a stand-in home server's "/auth/me", for instance) before the files are looked up.
 */
export async function serveDist(dir = join(appDir, "dist"), routes: Record<string, Route> = {}): Promise<Served> {
  const server: Server = createHttpServer(async (req, res) => {
    const route = routes[new URL(req.url ?? "/", "http://x").pathname];
    if (route) return route(req, res);
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    let file = join(dir, path);
    if (!file.startsWith(dir)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}

/**
 * Starts a Vite dev server over the sources, for harness pages under e2e/harness/. Dependencies are
 * pre-bundled for the harnesses at start, so no page load waits on (or is reloaded by) a late optimisation.
 */
export async function startSourceServer(): Promise<Served> {
  const vite: ViteDevServer = await createViteServer({
    root: appDir,
    configFile: join(appDir, "vite.config.ts"),
    server: { port: 0, host: "127.0.0.1", strictPort: false, hmr: false },
    optimizeDeps: { entries: ["index.html", "e2e/harness/*.html"] },
    logLevel: "error",
  });
  await vite.listen();
  const address = vite.httpServer!.address() as AddressInfo;
  return { url: `http://127.0.0.1:${address.port}/`, close: () => vite.close() };
}

/**
 * The one source server of the e2e run, started by the global set-up: suites running in parallel share it
 * instead of each starting a server that races the others on Vite's dependency cache.
 */
export async function serveSources(): Promise<Served> {
  const url = inject("sourcesUrl");
  if (!url) return startSourceServer();
  return { url, close: async () => {} };
}

declare module "vitest" {
  export interface ProvidedContext {
    sourcesUrl: string;
  }
}
