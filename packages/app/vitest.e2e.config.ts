import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import { testLimitMs, waitLimitMs } from "./e2e/support/patience";

// End-to-end suites: Playwright (playwright-core + Debian's chromium) against the built
// page or a dev server, and WebKitWebDriver against the real desktop window. Each worker runs a
// browser or the desktop program, so their number follows the machine's cores. Tests wait on
// conditions; the limits below only stop waits that never end (see e2e/support/patience.ts).
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["e2e/support/global-setup.ts"],
    testTimeout: testLimitMs,
    hookTimeout: testLimitMs,
    teardownTimeout: waitLimitMs,
    expect: { poll: { timeout: waitLimitMs, interval: 50 } },
    fileParallelism: true,
    maxWorkers: Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2))),
  },
});
