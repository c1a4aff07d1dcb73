import { defineConfig } from "vitest/config";

// End-to-end suites: Playwright (playwright-core + Debian's chromium) against the built
// page or a dev server, and WebKitWebDriver against the real desktop window.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    maxWorkers: 4,
  },
});
