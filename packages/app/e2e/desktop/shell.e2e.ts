/**
 * The app frame in the real desktop window: first run in a fresh profile, and display preferences that
 * survive a restart of the program.
 */
import { afterEach, describe, expect, test } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

const shots = resolve(import.meta.dirname, "../../test-results/desktop");
let running: DesktopApp | null = null;
const homes: string[] = [];

afterEach(async () => {
  await running?.close();
  running = null;
  // The web process may still be flushing its caches for a moment after the window went away.
  for (const h of homes.splice(0)) rmSync(h, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

/** Starts the program and goes to the notes view, where the tabs are; returns the view it opened on. */
async function start(home?: string): Promise<{ app: DesktopApp; openedOn: string }> {
  running = await launchDesktop({ home });
  const app = running;
  await app.waitFor(() => !!document.querySelector(".dashboard-view, .note-tab"));
  const openedOn = await app.run(() => document.querySelector(".rail-btn.active")?.getAttribute("aria-label") ?? "");
  await app.run(() => (document.querySelector('.rail-btn[aria-label="Notes"]') as HTMLButtonElement).click());
  await app.waitFor(() => document.querySelectorAll(".note-tab").length > 0);
  return { app, openedOn };
}

describe("desktop window", () => {
  test("a fresh profile starts, seeds the first-run notes and shows the welcome note", async () => {
    const { app, openedOn } = await start();
    expect(openedOn).toBe("Accueil"); // a fresh profile opens on the dashboard, the welcome note waiting in its tab
    await app.waitFor(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Bienvenue dans Tolvar Notes" && !!document.querySelector(".cm-content"));
    const frame = await app.run(() => ({
      shell: document.documentElement.getAttribute("data-shell"),
      tabs: [...document.querySelectorAll(".note-tab")].map((t) => t.getAttribute("title")),
      heading: document.querySelector(".cm-content")?.textContent?.slice(0, 29),
      signOut: !!document.querySelector('[aria-label="Se déconnecter"]'),
    }));
    expect(frame).toEqual({ shell: "tolvar", tabs: ["Bienvenue dans Tolvar Notes"], heading: "# Bienvenue dans Tolvar Notes", signOut: false });
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, "welcome.png"), await app.screenshot());
  });

  test("dark chosen with the sidebar button, program restarted: still dark", async () => {
    const home = mkdtempSync(join(tmpdir(), "tolvar-prefs-"));
    homes.push(home);
    let { app } = await start(home);
    await app.waitFor(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Bienvenue dans Tolvar Notes");
    expect(await app.run(() => document.documentElement.getAttribute("data-theme"))).toBe("light");
    // The sidebar's theme button, as the user chooses dark.
    await app.run(() => (document.querySelector('[aria-label="Basculer le thème"]') as HTMLButtonElement).click());
    expect(await app.run(() => [document.documentElement.getAttribute("data-theme"), JSON.parse(localStorage.getItem("tolvar.prefs")!).theme])).toEqual(["dark", "dark"]);
    await app.close();
    running = null;

    ({ app } = await start(home));
    // The seeded notes came back from the web view's database too.
    await app.waitFor(() => document.querySelector(".note-tab.active")?.getAttribute("title") === "Bienvenue dans Tolvar Notes");
    const seen = await app.run(() => ({
      theme: document.documentElement.getAttribute("data-theme"),
      bg: getComputedStyle(document.body, "::before").backgroundColor,
    }));
    expect(seen).toEqual({ theme: "dark", bg: "rgb(10, 13, 19)" });
    writeFileSync(join(shots, "dark-after-restart.png"), await app.screenshot());
  });
});
