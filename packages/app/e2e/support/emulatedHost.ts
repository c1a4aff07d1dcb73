import type { Browser, Page } from "playwright-core";
import { createFsHost } from "./fsHost";

export interface EmulatedHostOptions {
  /** The real folder playing the user's Documents folder. */
  documents: string;
  /** Plays the operating system's credential store, by account. */
  keyring: Map<string, string>;
  /** What `get_os_username` answers. */
  userName: string;
  /** The view a first start opens on, when the page has not stored one yet (its own default otherwise). */
  firstView?: string;
}

/**
 * A page of `browser` on which the built app runs as in the desktop window: the host's transport is
 * played in Chromium, with its file-system plug-in over `documents`, its credential store over
 * `keyring`, and the few commands the page start asks. Any other command fails as an unknown one.
 */
export async function openEmulatedDesktop(browser: Browser, options: EmulatedHostOptions): Promise<Page> {
  const { documents, keyring, userName, firstView } = options;
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const host = createFsHost(documents, () => {});
  await page.exposeFunction("__fsHostCall", (cmd: string, argsJson: string) => host.call(cmd, argsJson));
  await page.exposeFunction("__keyring", (cmd: string, argsJson: string) => {
    const { account, value } = JSON.parse(argsJson) as { account: string; value?: string };
    if (cmd === "load_credential") return keyring.get(account) ?? null;
    if (value) keyring.set(account, value);
    else keyring.delete(account);
    return null;
  });
  await page.addInitScript(
    ({ userName, firstView }) => {
      if (firstView && localStorage.getItem("tolvar.view") === null) localStorage.setItem("tolvar.view", firstView);
      const w = window as unknown as Record<string, (cmd: string, args: string) => Promise<unknown>>;
      const answers: Record<string, (a: Record<string, unknown>) => unknown> = {
        get_os_username: () => userName,
        take_opened_file: () => null,
        "plugin:event|listen": (a) => Number(a.handler),
      };
      (window as unknown as { __TOLVAR_SHELL__: unknown }).__TOLVAR_SHELL__ = {
        async invoke(cmd: string, argsJson: string) {
          if (cmd.startsWith("plugin:fs|")) return w.__fsHostCall!(cmd, argsJson);
          if (cmd === "load_credential" || cmd === "store_credential") {
            return JSON.stringify({ ok: true, value: await w.__keyring!(cmd, argsJson) });
          }
          const answer = answers[cmd];
          return JSON.stringify(answer ? { ok: true, value: answer(JSON.parse(argsJson)) ?? null } : { ok: false, error: `Command ${cmd} not found` });
        },
        onChannelMessage() {},
        onEvent() {},
      };
    },
    { userName, firstView },
  );
  return page;
}
