/**
 * A start with no session bus address in the environment (a bare X session, `ssh -X`): GLib then asks
 * dbus-launch where the bus is. Here dbus-launch is a slow stand-in that finds none, so the look-up is
 * still running while the program would start WebKit's helpers — a helper that inherited its output pipe
 * used to keep the look-up, and with it the program, waiting for ever before the window showed. The
 * program looks once, before anything else runs, and its window comes up.
 */
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test, vi } from "vitest";
import { launchDesktop } from "../support/webdriver";

vi.setConfig({ testTimeout: 300_000, hookTimeout: 180_000 });

const stubDir = mkdtempSync(join(tmpdir(), "tolvar-dbus-launch-"));
const runs = join(stubDir, "runs");
afterAll(() => rmSync(stubDir, { recursive: true, force: true }));

describe("no session bus address", () => {
  test("the window starts while dbus-launch takes its time, and it is asked once", async () => {
    writeFileSync(runs, "");
    writeFileSync(join(stubDir, "dbus-launch"), `#!/bin/sh\necho "$(tr '\\0' ' ' < /proc/$PPID/cmdline) -> $*" >> '${runs}'\nsleep 4\nexit 1\n`);
    chmodSync(join(stubDir, "dbus-launch"), 0o755);
    const app = await launchDesktop({
      env: { DBUS_SESSION_BUS_ADDRESS: null, PATH: `${stubDir}:${process.env.PATH}` },
    });
    try {
      await app.waitFor(() => !!document.querySelector('.rail-btn[aria-label="Notes"]'));
      // Neither the program's other threads nor WebKit's helpers looked again (the driver looks for itself).
      const asked = readFileSync(runs, "utf8").split("\n").filter((l) => l && !l.startsWith("WebKitWebDriver"));
      expect(asked, asked.join("\n")).toHaveLength(1);
      expect(asked[0]).toMatch(/tolvar-notes.* -> --autolaunch/);
    } finally {
      await app.close();
    }
  });
});
