/**
 * claude_code_prompt in the real window: the host starts a stand-in for the Claude Code tool (a small
 * script this test writes), and the page receives its output on a channel, whole, in order and before the
 * answer, or the host's French error text.
 */
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { waitLimitMs } from "../support/patience";
import { launchDesktop, type DesktopApp, type PageImport } from "../support/webdriver";


let app: DesktopApp;
let dir: string;
declare const pageImport: PageImport;

function script(name: string, body: string): string {
  const path = join(dir, name);
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
  return path;
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "tolvar-claude-e2e-"));
  app = await launchDesktop();
  await app.waitFor(() => true);
});
afterAll(async () => {
  await app?.close();
  rmSync(dir, { recursive: true, force: true });
});

interface Outcome {
  ok: boolean;
  value?: unknown;
  error?: unknown;
  pieces: string[];
  /** How many pieces had arrived when the call settled. */
  piecesAtAnswer: number;
}

async function prompt(args: Record<string, unknown>): Promise<Outcome> {
  return app.run(
    async (core: string, a: Record<string, unknown>) => {
      const { invoke, Channel } = await pageImport(core);
      const channel = new Channel();
      const pieces: string[] = [];
      channel.onmessage = (m: string) => pieces.push(m);
      try {
        const value = await invoke("claude_code_prompt", { ...a, onChunk: channel });
        return { ok: true, value, pieces: [...pieces], piecesAtAnswer: pieces.length };
      } catch (error) {
        return { ok: false, error, pieces: [...pieces], piecesAtAnswer: pieces.length };
      }
    },
    app.module("core"),
    args,
  );
}

describe("claude_code_prompt", () => {
  it("streams the tool's output, whole and in order, before answering null", async () => {
    // Arguments between brackets, then the standard input, then a long tail that needs many reads.
    const bin = script(
      "claude",
      `for a in "$@"; do printf '[%s]' "$a"; done; printf '\\n'; cat; i=0; while [ $i -lt 3000 ]; do printf 'ligne é %d\\n' $i; i=$((i+1)); done`,
    );
    const got = await prompt({ system: "Sois bref.", prompt: "Résume « ça » $(id)", model: " opus ", bin: ` ${bin} ` });
    let tail = "";
    for (let i = 0; i < 3000; i++) tail += `ligne é ${i}\n`;
    expect(got.ok, String(got.error)).toBe(true);
    expect(got.value).toBeNull();
    expect(got.pieces.length).toBeGreaterThan(1);
    expect(got.piecesAtAnswer).toBe(got.pieces.length);
    expect(got.pieces.join("")).toBe(
      "[-p][--output-format][text][--disallowedTools][Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,NotebookEdit,Task]" +
        "[--model][opus]\nSois bref.\n\n---\n\nRésume « ça » $(id)" +
        tail,
    );
  });

  it("fails with the trimmed standard error, the exit code, or the missing program, as plain texts", async () => {
    const missing = join(dir, "absent", "claude");
    const cases: [string, string, string[]][] = [
      [script("quota", "printf 'début'; printf '  Quota épuisé.\\n' >&2; exit 2"), "Quota épuisé.", ["début"]],
      [script("silent", "exit 1"), "Claude Code s'est arrêté (code 1).", []],
      [
        missing,
        `Claude Code n'est pas installé ou absent du PATH (« ${missing} » : No such file or directory). Installez-le ` +
          "(npm i -g @anthropic-ai/claude-code) ou indiquez son chemin complet dans Réglages → Intelligence artificielle.",
        [],
      ],
    ];
    for (const [bin, error, pieces] of cases) {
      const got = await prompt({ system: "", prompt: "x", model: "", bin });
      expect(got, bin).toMatchObject({ ok: false, error, pieces });
    }
  });

  it("refuses a call without every argument before starting anything", async () => {
    const bin = script("marker", `touch "${dir}/ran"`);
    const got = await prompt({ system: "", prompt: "x", bin });
    expect(got).toMatchObject({
      ok: false,
      error: "invalid args `model` for command `claude_code_prompt`: command claude_code_prompt missing required key model",
    });
    expect(existsSync(join(dir, "ran"))).toBe(false);
  });
});

/** Running and not a zombie. */
function running(pid: number): boolean {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

/** Starts a tool that hangs with a child of its own, without waiting for it; resolves with [child, tool]. */
async function startHangingTool(on: DesktopApp, name: string): Promise<number[]> {
  const bin = script(name, `sleep 600 & echo $! > "${dir}/${name}.tmp"; echo $$ >> "${dir}/${name}.tmp"; mv "${dir}/${name}.tmp" "${dir}/${name}.pids"; wait`);
  await on.run(
    async (core: string, b: string) => {
      const { invoke, Channel } = await pageImport(core);
      void invoke("claude_code_prompt", { system: "", prompt: "x", model: "", bin: b, onChunk: new Channel() }).catch(() => {});
    },
    on.module("core"),
    bin,
  );
  const pids = join(dir, `${name}.pids`);
  await vi.waitFor(() => expect(existsSync(pids)).toBe(true), { timeout: waitLimitMs, interval: 50 });
  const [child, tool] = readFileSync(pids, "utf8").trim().split("\n").map(Number);
  expect([child, tool].every(running)).toBe(true);
  return [child, tool];
}

describe("quitting", () => {
  it("closing the window ends a tool that is still running, and what it started", async () => {
    const quitting = await launchDesktop();
    try {
      await quitting.waitFor(() => true);
      const pids = await startHangingTool(quitting, "closed");
      // The window may be gone before the driver hears the answer: the processes ending is the condition.
      void quitting.invoke("__test_close_window").catch(() => {});
      await vi.waitFor(() => expect(pids.filter(running)).toEqual([]), { timeout: waitLimitMs, interval: 50 });
    } finally {
      await quitting.close();
    }
  });

  it("a program killed outright takes its tool with it", async () => {
    const killed = await launchDesktop();
    let child = 0;
    let tool = 0;
    try {
      await killed.waitFor(() => true);
      [child, tool] = await startHangingTool(killed, "killed");
      process.kill(killed.pid, "SIGKILL");
      await vi.waitFor(() => expect(running(tool)).toBe(false), { timeout: waitLimitMs, interval: 50 });
    } finally {
      await killed.close();
      // Only the tool itself goes with a killed program; what the tool started is this test's to clean up.
      if (child && running(child)) process.kill(child, "SIGKILL");
    }
  });
});
