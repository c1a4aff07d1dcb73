/**
 * A private D-Bus session with a fresh, unlocked gnome-keyring, for tests of the real credential store.
 * Pass `env` to the program (launchDesktop({ env })); `close()` stops both daemons and removes their files.
 *
 *   const keyring = await startKeyring();
 *   const app = await launchDesktop({ env: keyring.env });
 */
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitLimitMs } from "./patience";

export interface Keyring {
  env: Record<string, string>;
  close(): void;
}

function hasSecretService(env: NodeJS.ProcessEnv): boolean {
  try {
    const out = execFileSync(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
      { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] },
    );
    return out.includes("boolean true");
  } catch {
    return false;
  }
}

export async function startKeyring(): Promise<Keyring> {
  const dir = mkdtempSync(join(tmpdir(), "tolvar-keyring-"));
  const run = join(dir, "run");
  mkdirSync(run);
  chmodSync(run, 0o700);
  const address = `unix:path=${join(dir, "bus")}`;
  const children: ChildProcess[] = [];
  const close = () => {
    for (const child of children) if (child.exitCode === null) child.kill("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", `--address=${address}`], { stdio: "ignore" });
    children.push(bus);
    const env = {
      ...process.env,
      DBUS_SESSION_BUS_ADDRESS: address,
      HOME: join(dir, "home"),
      XDG_RUNTIME_DIR: run,
      XDG_DATA_HOME: join(dir, "home/.local/share"),
      XDG_CONFIG_HOME: join(dir, "home/.config"),
    };
    mkdirSync(env.XDG_DATA_HOME, { recursive: true });
    const daemon = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
      env,
      stdio: ["pipe", "ignore", "ignore"],
    });
    children.push(daemon);
    // The login keyring's password, read from the standard input by --unlock.
    daemon.stdin!.end("pw");
    const deadline = Date.now() + waitLimitMs;
    // Waits until the daemon owns the Secret Service name, so the program never starts a second one.
    while (!hasSecretService(env)) {
      if (Date.now() > deadline || daemon.exitCode !== null) throw new Error("gnome-keyring did not start");
      await new Promise((r) => setTimeout(r, 100));
    }
    return { env: { DBUS_SESSION_BUS_ADDRESS: address }, close };
  } catch (e) {
    close();
    throw e;
  }
}
