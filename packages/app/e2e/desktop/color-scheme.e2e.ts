/** The page's prefers-color-scheme follows the desktop's GTK dark preference. */
import { describe, expect, it } from "vitest";
import { launchDesktop } from "../support/webdriver";

// Each launch of the real window can take tens of seconds on a loaded machine.

describe("colour scheme", () => {
  it.each([
    { env: { GTK_THEME: "Adwaita" }, dark: false },
    { env: { GTK_THEME: "Adwaita:dark" }, dark: true },
  ])("GTK_THEME=$env.GTK_THEME gives dark=$dark", async ({ env, dark }) => {
    const app = await launchDesktop({ env });
    try {
      await app.waitFor(() => true);
      expect(await app.run(() => matchMedia("(prefers-color-scheme: dark)").matches)).toBe(dark);
    } finally {
      await app.close();
    }
  });
});
