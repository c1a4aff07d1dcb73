/**
 * The window list the desktop suites wait on: a search that xdotool ends on an X error (a window destroyed
 * during its walk) is no answer and is made again; a search that finds nothing is an empty list.
 */
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { xWindows } from "./xWindows";

let bin = "";
afterEach(() => rmSync(bin, { recursive: true, force: true }));

/** Stand-ins for the X tools: xdotool answers `searches` in turn, one per call; every window is shown. */
function tools(searches: { out: string; err: string; status: number }[]): NodeJS.ProcessEnv {
  bin = mkdtempSync(join(tmpdir(), "xwindows-"));
  const count = join(bin, "count");
  writeFileSync(count, "0");
  const cases = searches.map((s, i) => `${i}) printf '%s' '${s.out}'; printf '%s' '${s.err}' >&2; exit ${s.status};;`).join("\n");
  writeFileSync(join(bin, "xdotool"), `#!/bin/sh\nn=$(cat '${count}'); echo $((n + 1)) > '${count}'\ncase $n in\n${cases}\nesac\nexit 9\n`);
  writeFileSync(join(bin, "xwininfo"), "#!/bin/sh\nprintf '  Width: 10\\n  Height: 20\\n  Map State: IsViewable\\n'\n");
  for (const tool of ["xdotool", "xwininfo"]) chmodSync(join(bin, tool), 0o755);
  return { ...process.env, PATH: `${bin}:${process.env.PATH}` };
}

const badWindow = { out: "", err: "X Error of failed request:  BadWindow (invalid Window parameter)", status: 1 };

describe("the program's shown windows", () => {
  it.each([
    { name: "a search ended by a vanished window is made again", searches: [badWindow, badWindow, { out: "41\n42\n", err: "", status: 0 }], shown: [["41", 200], ["42", 200]] },
    { name: "a search that finds nothing is no window", searches: [{ out: "", err: "", status: 1 }], shown: [] },
  ])("$name", ({ searches, shown }) => {
    expect([...xWindows(() => 1234, tools(searches)).shown()]).toEqual(shown);
  });

  it("a search that never answers fails with xdotool's words", () => {
    const env = tools(Array.from({ length: 100 }, () => badWindow));
    expect(() => xWindows(() => 1234, env).shown()).toThrow("BadWindow");
  });
});
