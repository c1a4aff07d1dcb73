import type { Page } from "playwright-core";

/** What the app harness page exposes to the PDF export tests. */
export type PdfHarness = {
  store: typeof import("../../src/store");
  boards: typeof import("../../src/boards");
  pdf: typeof import("../../src/pdf") & Pick<typeof import("../../src/pdf/renderPdf"), "buildPrintDocument">;
  renderMarkdown: typeof import("../../src/markdown").renderMarkdown;
};

/** Opens the app harness served at `siteUrl` and waits until the stored workspace has loaded. */
export async function openApp(page: Page, siteUrl: string): Promise<void> {
  await page.goto(`${siteUrl}e2e/harness/app.html`);
  await page.waitForSelector(".app");
  await page.waitForFunction(() => (globalThis as unknown as { harness: PdfHarness }).harness.store.getPersistenceStatus().state !== "loading");
}
