// @vitest-environment jsdom
import { expect, test } from "vitest";
import { importEveryModule, pageModules, spyOnTheOutside } from "./importEffects";

// Set before any page module loads: whether the page runs in the desktop host is read once, on load.
const spies = spyOnTheOutside(true);

test("importing every page module in the desktop window opens no database, starts no worker and calls nothing", async () => {
  expect(pageModules().length).toBeGreaterThan(100); // the whole page, not a folder that moved
  expect(await importEveryModule(spies)).toEqual([]);
});
