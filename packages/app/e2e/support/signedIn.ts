import type { Browser, BrowserContext, BrowserContextOptions } from "playwright-core";

/** Makes the page's "/auth/me" answer "signed in", as the home server does for a visitor with a session. */
export async function answerSignedIn(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const realFetch = window.fetch.bind(window);
    window.fetch = (input: RequestInfo | URL, init?: RequestInit) =>
      String(input) === "/auth/me"
        ? Promise.resolve(new Response('{"authenticated":true,"loginEnabled":true}', { headers: { "content-type": "application/json" } }))
        : realFetch(input, init);
  });
}

/** A fresh profile (1280×800 unless told otherwise) that the stand-in home server reports as signed in. */
export async function signedInContext(browser: Browser, options: BrowserContextOptions = {}): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
  await answerSignedIn(context);
  return context;
}
