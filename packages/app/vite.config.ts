import { defineConfig } from "vite";
import { unitTestLimitMs, unitWaitLimitMs } from "./src/testing/patience";

// The desktop host embeds dist/ at build time and serves it from its own origin,
// so every address in the build is relative ("./assets/…").
export default defineConfig({
  base: "./",
  server: { port: 5173, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 4096,
    // Lazily loaded modules come straight through import(), so two callers of one module are answered in
    // the order they asked (the preload helper can let a later caller through first) — the start-up order
    // of the host calls depends on it. The desktop serves every chunk from memory anyway.
    modulePreload: false,
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    environment: "node",
    // Generous: component suites mount the whole store and React tree, and CI shares the machine, whose
    // other work can pause a worker for a long while. A limit only ends a test that would never end.
    // The set-up file gives every library wait (Testing Library, vi.waitFor) the same bound.
    setupFiles: ["src/testing/setup.ts"],
    testTimeout: unitTestLimitMs,
    hookTimeout: unitTestLimitMs,
    teardownTimeout: unitWaitLimitMs,
    expect: { poll: { timeout: unitWaitLimitMs, interval: 50 } },
  },
});
