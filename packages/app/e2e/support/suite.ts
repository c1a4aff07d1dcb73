import { afterAll, beforeAll } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "./browser";
import { serveSources, type Served } from "./servers";

/**
 * Chromium and a server of the page for the tests of one file: started before them, closed after them. The
 * page is served from its sources unless `serve` says otherwise (the built page, for instance).
 */
export function chromiumWithSources(serve: () => Promise<Served> = serveSources): { readonly browser: Browser; readonly site: Served } {
  let browser: Browser | undefined;
  let site: Served | undefined;
  beforeAll(async () => {
    [browser, site] = await Promise.all([launchChromium(), serve()]);
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
  });
  return {
    get browser() {
      return browser!;
    },
    get site() {
      return site!;
    },
  };
}
