import { describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { Page } from "playwright-core";
import { serveDist } from "./support/servers";

// The built page in Chromium with a stand-in for the desktop host's transport, recording every call.

const suite = chromiumWithSources(serveDist);


interface HostOptions {
  pending?: { name: string; path: string; content: string } | null;
  platform?: string;
}

async function openDesktop(opts: HostOptions = {}): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: "dark" });
  const page = await context.newPage();
  await page.addInitScript((o: HostOptions) => {
    if (o.platform) Object.defineProperty(Navigator.prototype, "platform", { get: () => o.platform });
    const w = window as unknown as Record<string, unknown>;
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    let eventSink: (event: string, payload: unknown, ids: number[]) => void = () => {};
    const listeners = new Map<string, number[]>();
    w.hostCalls = calls;
    w.hostEmit = (event: string, payload: unknown) => eventSink(event, payload, listeners.get(event) ?? []);
    w.themeAtFirstChild = undefined;
    new MutationObserver((_, obs) => {
      const root = document.getElementById("root");
      if (root && root.childElementCount > 0) {
        w.themeAtFirstChild = document.documentElement.getAttribute("data-theme");
        // the frame that first shows the app, just before it is painted
        requestAnimationFrame(() => {
          const shadow = (selector: string) => {
            const el = document.querySelector(selector);
            return el ? getComputedStyle(el).boxShadow : `no ${selector}`;
          };
          w.firstFrameShadows = { tile: shadow(".stat-tile"), logo: shadow('[style*="box-shadow"]') };
        });
        obs.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
    const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
      get_os_username: () => "ada",
      take_opened_file: () => o.pending ?? null,
      "plugin:event|listen": (args) => {
        listeners.set(String(args.event), [...(listeners.get(String(args.event)) ?? []), Number(args.handler)]);
        return Number(args.handler);
      },
    };
    w.__TOLVAR_SHELL__ = {
      invoke(cmd: string, argsJson: string) {
        const args = JSON.parse(argsJson) as Record<string, unknown>;
        calls.push({ cmd, args });
        const answer = answers[cmd];
        return Promise.resolve(
          JSON.stringify(answer ? { ok: true, value: answer(args) ?? null } : { ok: false, error: `Command ${cmd} not found` }),
        );
      },
      onChannelMessage() {},
      onEvent(fn: typeof eventSink) {
        eventSink = fn;
      },
    };
  }, opts);
  await page.goto(suite.site.url);
  await page.waitForSelector(".app");
  return page;
}

const calls = (page: Page) => page.evaluate(() => (window as unknown as { hostCalls: { cmd: string; args: Record<string, unknown> }[] }).hostCalls);

describe("desktop start-up", () => {
  test("asks for the user name first, themes the root before the first render, marks the shell", async () => {
    const page = await openDesktop({ platform: "MacIntel" });
    const listened = async () => (await calls(page)).filter((c) => c.cmd === "plugin:event|listen").map((c) => c.args.event);
    await expect.poll(listened).toContain("opened-file");
    const seen = await calls(page);
    expect(seen[0].cmd).toBe("get_os_username");
    expect(seen.filter((c) => c.cmd === "take_opened_file")).toHaveLength(1);
    expect(await page.evaluate(() => (window as unknown as { themeAtFirstChild: string }).themeAtFirstChild)).toBe("dark");
    expect(await page.getAttribute("html", "data-shell")).toBe("tolvar");
    expect(await page.getAttribute("html", "data-platform")).toBe("mac");
    // The desktop rail has no sign-out button and no sign-in request is made.
    expect(await page.$$eval(".rail-btn", (b) => b.map((x) => x.getAttribute("aria-label")))).not.toContain("Se déconnecter");
    await page.context().close();
  });

  test("the first frame shows the app without its sheets' box shadows, the next ones with them", async () => {
    const page = await openDesktop();
    type Shadows = { tile: string; logo: string };
    const firstFrame = () => page.evaluate(() => (window as unknown as { firstFrameShadows?: Shadows }).firstFrameShadows);
    await expect.poll(firstFrame).toBeDefined();
    const first = (await firstFrame())!;
    expect(first.tile).toBe("none");
    expect(first.logo).toMatch(/px/); // the logo's inline offset, which costs no blur, is there at once
    await expect.poll(() => page.$eval(".stat-tile", (t) => getComputedStyle(t).boxShadow)).not.toBe("none");
    expect(await page.getAttribute("html", "data-shadows-held")).toBeNull();
    await page.context().close();
  });

  test("the interface's text stacks, trimmed to the installed fonts, set text as the stylesheet's own", async () => {
    const page = await openDesktop();
    const stacks = await page.evaluate(() => {
      const declared = (name: string) => {
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            if (rule instanceof CSSStyleRule && rule.selectorText === ":root" && rule.style.getPropertyValue(name)) {
              return rule.style.getPropertyValue(name).trim();
            }
          }
        }
        return "";
      };
      const width = (family: string, weight: number) => {
        const span = document.createElement("span");
        span.style.cssText = `position:absolute;white-space:nowrap;font-size:40px;font-weight:${weight};font-family:${family}`;
        span.textContent = "Bienvenue dans Tolvar Notes — àéç 0123456789 WQ@";
        document.body.append(span);
        const w = span.getBoundingClientRect().width;
        span.remove();
        return w;
      };
      return ["--font-text", "--font-sans"].map((name) => {
        const used = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
        const full = declared(name);
        return { name, used, full, widths: [400, 600, 700].map((weight) => [width(used, weight), width(full, weight)]) };
      });
    });
    for (const { used, full, widths } of stacks) {
      expect(full).not.toBe("");
      const families = (list: string) => list.split(",").map((f) => f.trim().replace(/^["']|["']$/g, ""));
      const kept = families(used);
      expect(families(full).slice(-kept.length)).toEqual(kept); // the declared stack's tail
      for (const [trimmed, declared] of widths) expect(trimmed).toBe(declared);
    }
    await page.context().close();
  });

  test("a file pending at launch shows read-only without its front matter; a later one replaces it; Escape closes", async () => {
    const page = await openDesktop({
      platform: "Linux x86_64",
      pending: { name: "notes.md", path: "/home/ada/Documents/projets/très/long/chemin/notes.md", content: "---\ntitre: x\n---\n# Bonjour\n\n<b>brut</b>\n" },
    });
    const viewer = await page.waitForSelector('[role="dialog"][aria-label="Aperçu de notes.md"]');
    expect(await page.getAttribute("html", "data-platform")).toBeNull();
    expect(await viewer.$eval(".opened-file-body h1", (h) => h.textContent)).toBe("Bonjour");
    expect(await viewer.$eval(".opened-file-body", (b) => b.textContent)).not.toContain("titre");
    expect(await viewer.$(".opened-file-body b")).toBeNull(); // raw HTML shows as text
    expect(await viewer.$eval(".opened-file-badge", (b) => b.textContent)).toBe("lecture seule · non enregistré");
    await page.evaluate(() => (window as unknown as { hostEmit: (e: string, p: unknown) => void }).hostEmit("opened-file", { name: "autre.md", path: "autre.md", content: "Autre" }));
    await page.waitForSelector('[role="dialog"][aria-label="Aperçu de autre.md"]');
    await page.keyboard.press("Escape");
    await expect.poll(() => page.$$(".opened-file-viewer").then((v) => v.length)).toBe(0);
    await page.context().close();
  });
});
