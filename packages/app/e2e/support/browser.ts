import { chromium, type Browser } from "playwright-core";

/** Debian's Chromium, started the way this machine's closed network needs. */
export async function launchChromium(extraArgs: string[] = []): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      ...extraArgs,
    ],
  });
  // A page served by the dev server compiles its modules on first load, which takes far longer than
  // Playwright's 30 s default on a machine busy with other suites; give every page the same room.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultNavigationTimeout(navigationTimeoutMs);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    page.setDefaultNavigationTimeout(navigationTimeoutMs);
    return page;
  };
  return browser;
}

const navigationTimeoutMs = 90_000;
