import { chromium, type Browser } from "playwright-core";
import { waitLimitMs } from "./patience";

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
  // Playwright's 30 s defaults (actions, selectors, navigation) are budgets a busy machine overruns: a
  // page served by the dev server compiles its modules on first load. Every page waits on its
  // conditions with the suites' one generous bound instead.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(waitLimitMs);
    context.setDefaultNavigationTimeout(waitLimitMs);
    return context;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (options) => {
    const page = await newPage(options);
    page.setDefaultTimeout(waitLimitMs);
    page.setDefaultNavigationTimeout(waitLimitMs);
    return page;
  };
  return browser;
}
