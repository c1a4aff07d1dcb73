/**
 * Conditions that say a page has finished what a test just started, for the checks that follow it:
 * written to its database, rendered, animations ended, a layout at rest. Each waits on the page's own
 * state, however slow the machine.
 */
import type { Page } from "playwright-core";
import { waitLimitMs } from "./patience";

/**
 * Resolves once every write the page has started on its workspace database is done. IndexedDB runs a
 * transaction only after the read-write ones created before it on the same store, from any connection,
 * so a read of the store completes after them.
 */
export function workspaceWritten(page: Page, database = "tolvar-notes-workspace"): Promise<void> {
  return page.evaluate(
    (name) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction([...db.objectStoreNames], "readonly");
          for (const store of db.objectStoreNames) tx.objectStore(store).count();
          tx.oncomplete = () => (db.close(), resolve());
          tx.onerror = () => (db.close(), reject(tx.error));
        };
      }),
    database,
  );
}

/**
 * Resolves after `count` frames of the page: whatever an input event or a store change queued before has
 * been committed and painted (React flushes an event's updates before the next frame).
 */
export function afterFrames(page: Page, count = 2): Promise<void> {
  return page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) await new Promise((r) => requestAnimationFrame(() => r(null)));
  }, count);
}

/**
 * Waits until no CSS animation or transition that ends runs in the page (a dialog's fade, a menu's
 * slide); endless ones (a pulse on a due card) are part of the picture.
 */
export async function animationsDone(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity),
  );
}

/**
 * Waits until the elements under `selector` keep the same `attribute` for `frames` frames in a row and
 * no animation that ends runs: a force layout has come to rest.
 */
export async function atRest(page: Page, selector: string, attribute = "transform", frames = 10): Promise<void> {
  await page.evaluate(
    async ([sel, attr, need, limitMs]) => {
      const deadline = Date.now() + limitMs;
      const snap = () => [...document.querySelectorAll(sel)].map((e) => e.getAttribute(attr)).join("|");
      let last = snap();
      for (let same = 0; same < need; ) {
        if (Date.now() > deadline) throw new Error(`${sel} never came to rest`);
        await new Promise((r) => requestAnimationFrame(() => r(null)));
        const now = snap();
        const moving = document
          .getAnimations()
          .some((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
        const still = now === last && !moving;
        same = still ? same + 1 : 0;
        last = now;
      }
    },
    [selector, attribute, frames, waitLimitMs] as const,
  );
}
