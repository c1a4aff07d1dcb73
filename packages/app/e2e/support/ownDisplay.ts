import { spawn, type ChildProcess } from "node:child_process";
import { until } from "./patience";

/**
 * An X display of its own, for a suite whose key presses and clipboard must not meet another suite's
 * windows: the suites share the one display `xvfb-run` gives them, and a key press goes to whichever
 * window holds the focus at that moment. Xvfb picks a free number itself and writes it.
 */
export interface OwnDisplay {
  display: string;
  stop(): void;
}

export async function ownDisplay(): Promise<OwnDisplay> {
  const server: ChildProcess = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let written = "";
  server.stdout!.on("data", (chunk: Buffer) => (written += chunk.toString()));
  await until("Xvfb to name its display", () => /^\d+\n/.test(written) || server.exitCode !== null);
  if (server.exitCode !== null) throw new Error("Xvfb did not start");
  return { display: `:${written.trim()}`, stop: () => void server.kill() };
}
