import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, test } from "vitest";
import { chromiumWithSources } from "./support/suite";
import type { Page } from "playwright-core";

const shots = join(import.meta.dirname, "..", "test-results", "editor-blocks");
mkdirSync(shots, { recursive: true });

const suite = chromiumWithSources();
let page: Page;

beforeAll(async () => {
  page = await suite.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(`${suite.site.url}e2e/harness/editor-blocks.html`);
  await page.waitForSelector("html[data-ready]");
});

type Harness = {
  open(content: string, live?: boolean): string;
  text(): string;
  setCursor(pos: number): void;
  selection(): { anchor: number; head: number };
  attachments(): { name: string; mime: string; size: number }[];
  remoteEdit(at: number, insert: string, deliver?: boolean): void;
  deliverRemote(): void;
};
const call = <A extends unknown[], T>(fn: (harness: Harness, ...args: A) => T, ...args: A) =>
  page.evaluate(
    ({ src, args }) => (0, eval)(`(${src})`)((window as unknown as { harness: unknown }).harness, ...args),
    { src: fn.toString(), args },
  ) as Promise<Awaited<T>>;

async function openAtEnd(content: string) {
  await call((h, c) => h.open(c), content);
  await call((h, n) => h.setCursor(n), content.length);
}

/** The screen box of the line whose shown text is exactly `text`. */
async function lineBox(text: string) {
  const index = await page.evaluate(
    (t) => [...document.querySelectorAll(".cm-line")].findIndex((l) => l.textContent === t),
    text,
  );
  const box = index >= 0 ? await page.locator(".cm-line").nth(index).boundingBox() : null;
  if (!box) throw new Error(`ligne introuvable : ${text}`);
  return box;
}

/** The completion list once it shows the results for what was typed: before, it is disabled and ignores keys. */
const ready = ".cm-tooltip-autocomplete:not(.cm-tooltip-autocomplete-disabled)";

describe("slash menu and completion", () => {
  test("typing / shows the grouped menu; a query and Enter turn the line into a heading", async () => {
    await openAtEnd("Intro\n\n");
    await page.keyboard.type("/");
    await page.waitForSelector(".cm-tooltip-autocomplete .cm-slash-icon");
    expect(await page.locator(".cm-tooltip-autocomplete completion-section").allTextContents()).toEqual([
      "Suggestions",
      "Blocs de base",
      "Mise en forme",
      "Médias et blocs",
      "Liens entre notes",
      "Insérer",
    ]);
    await page.screenshot({ path: join(shots, "slash-menu.png") });
    await page.keyboard.type("tit");
    // Keys act on the list only once it shows the results for what was typed (not disabled, pending).
    await page.waitForFunction((menu) => document.querySelectorAll(`${menu} li`).length === 3, ready);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Plan");
    expect(await call((h) => h.text())).toBe("Intro\n\n## Plan");
  });

  test("typing [[ lists the notes; Enter on one closes the link once", async () => {
    await openAtEnd("Voir ");
    await page.keyboard.type("[[");
    await page.waitForSelector(".cm-tooltip-autocomplete li");
    const labels = await page.locator(".cm-tooltip-autocomplete li").allTextContents();
    expect(labels).toEqual(["Essai", "Projet Tolvar", "Réunion d'équipe"].filter((l) => labels.includes(l)));
    expect(labels).toContain("Projet Tolvar");
    await page.keyboard.type("proj");
    await page.waitForFunction((menu) => document.querySelector(`${menu} li[aria-selected]`)?.textContent === "Projet Tolvar", ready);
    await page.screenshot({ path: join(shots, "link-completion.png") });
    await page.keyboard.press("Enter");
    expect(await call((h) => h.text())).toBe("Voir [[Projet Tolvar]]");
    expect(await call((h) => h.selection().head)).toBe("Voir [[Projet Tolvar]]".length);
  });
});

describe("block handle", () => {
  const note = "# Titre\n\nun\ndeux\ntrois\n\n1. a\n2. b\n3. c";

  test("hovering a paragraph line shows the handle beside that line; dragging it moves that line alone", async () => {
    await call((h, c) => h.open(c), note);
    const deux = await lineBox("deux");
    await page.mouse.move(deux.x + 60, deux.y + deux.height / 2);
    await page.waitForSelector(".cm-block-handle.is-visible");
    const grip = (await page.locator(".cm-bh-grip").boundingBox())!;
    expect(Math.abs(grip.y + grip.height / 2 - (deux.y + deux.height / 2))).toBeLessThan(8);
    await page.screenshot({ path: join(shots, "handle.png") });

    const un = await lineBox("un");
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.width / 2, un.y + 6, { steps: 6 });
    await page.waitForSelector(".cm-block-drop.is-visible");
    expect(await page.evaluate(() => document.documentElement.classList.contains("block-dragging"))).toBe(true);
    await page.screenshot({ path: join(shots, "drag.png") });
    await page.mouse.up();
    expect(await call((h) => h.text())).toBe("# Titre\n\ndeux\nun\ntrois\n\n1. a\n2. b\n3. c");
    expect(await page.evaluate(() => document.documentElement.classList.contains("block-dragging"))).toBe(false);
  });

  test("dragging the second ordered item above the first renumbers the list", async () => {
    await call((h, c) => h.open(c, false), note);
    const b = await lineBox("2. b");
    await page.mouse.move(b.x + 80, b.y + b.height / 2);
    await page.waitForSelector(".cm-block-handle.is-visible");
    const grip = (await page.locator(".cm-bh-grip").boundingBox())!;
    const a = await lineBox("1. a");
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.width / 2, a.y + 4, { steps: 6 });
    await page.mouse.up();
    expect(await call((h) => h.text())).toBe("# Titre\n\nun\ndeux\ntrois\n\n1. b\n2. a\n3. c");
  });

  test("a click on the grip selects the block; + beside the heading opens the menu on a new line", async () => {
    await call((h, c) => h.open(c), note);
    const trois = await lineBox("trois");
    await page.mouse.move(trois.x + 60, trois.y + trois.height / 2);
    await page.waitForSelector(".cm-block-handle.is-visible");
    await page.click(".cm-bh-grip");
    const start = note.indexOf("trois");
    expect(await call((h) => h.selection())).toEqual({ anchor: start, head: start + 5 });

    const title = await lineBox("Titre");
    await page.mouse.move(title.x + 80, title.y + title.height / 2);
    await page.waitForFunction(() => {
      const handle = document.querySelector<HTMLElement>(".cm-block-handle.is-visible");
      return !!handle && handle.getBoundingClientRect().top < 120;
    });
    await page.click(".cm-bh-add");
    await page.waitForSelector(".cm-tooltip-autocomplete .cm-slash-icon");
    expect(await call((h) => h.text())).toBe(note.replace("# Titre", "# Titre\n\n/"));
    await page.keyboard.press("Escape");
  });
});

describe("block handle while another device edits the note", () => {
  /** Presses the grip beside `line` and drags until the drop line shows at the top of `over`. */
  async function dragOnto(line: string, over: string) {
    const box = await lineBox(line);
    await page.mouse.move(box.x + 40, box.y + box.height / 2);
    await page.waitForSelector(".cm-block-handle.is-visible");
    const grip = (await page.locator(".cm-bh-grip").boundingBox())!;
    const target = await lineBox(over);
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.width / 2, target.y + 2, { steps: 6 });
    await page.waitForSelector(".cm-block-drop.is-visible");
  }

  test.each([
    ["arriving during the drag", true],
    ["arriving after the drop", false],
  ])("lines added above during a drag: the chosen block moves before the chosen target (%s)", async (_name, during) => {
    await call((h, c) => h.open(c), "Un\n\nDeux\n\nTrois");
    await dragOnto("Trois", "Deux");
    await call((h, d) => h.remoteEdit(0, "REMOTE delta\n\n", d), during);
    await page.mouse.up();
    await call((h) => h.deliverRemote());
    expect(await call((h) => h.text())).toBe("REMOTE delta\n\nUn\n\nTrois\n\nDeux");
  });

  test("text added to the dragged line during the drag moves with it", async () => {
    await call((h, c) => h.open(c), "Un\n\nDeux\n\nTrois");
    await dragOnto("Deux", "Un");
    await call((h) => h.remoteEdit(8, " (modifié)"));
    await page.mouse.up();
    expect(await call((h) => h.text())).toBe("Deux (modifié)\n\nUn\n\nTrois");
  });
});

describe("images", () => {
  test("a pasted image is scaled, stored once and shown from its attachment", async () => {
    await openAtEnd("Le plan :");
    await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 2400;
      canvas.height = 1200;
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#4c6cff";
      ctx.fillRect(0, 0, 2400, 1200);
      ctx.fillStyle = "#ffb000";
      ctx.fillRect(600, 300, 1200, 600);
      const blob = await new Promise<Blob>((ok) => canvas.toBlob((b) => ok(b!), "image/png"));
      const data = new DataTransfer();
      data.items.add(new File([blob], "plan (v2).png", { type: "image/png" }));
      document.querySelector(".cm-content")!.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => (window as unknown as { harness: Harness }).harness.text().includes("](assets/"));
    const text = await call((h) => h.text());
    expect(text).toMatch(/^Le plan :\n!\[plan  v2\]\(assets\/[0-9a-f-]{12}\.png\)\n$/);
    const attachments = await call((h) => h.attachments());
    expect(attachments).toHaveLength(1);
    expect(text).toContain(attachments[0].name);
    const img = page.locator(".cm-lp-image img");
    await img.waitFor();
    await page.waitForFunction(() => (document.querySelector(".cm-lp-image img") as HTMLImageElement | null)?.complete);
    expect(await img.evaluate((el: HTMLImageElement) => [el.naturalWidth, el.naturalHeight])).toEqual([1600, 800]);
    await page.screenshot({ path: join(shots, "pasted-image.png") });
  });

  test("images dropped with a text file go in at the drop point, one line each, and the drop stops there", async () => {
    await call((h, c) => h.open(c), "Premier\n\nDernier");
    const box = await lineBox("Premier");
    const reached = await page.evaluate(async ({ x, y }) => {
      const png = async (color: string) => {
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 40;
        const ctx = canvas.getContext("2d")!;
        ctx.fillStyle = color;
        ctx.fillRect(0, 0, 40, 40);
        return new Promise<Blob>((ok) => canvas.toBlob((b) => ok(b!), "image/png"));
      };
      const data = new DataTransfer();
      data.items.add(new File([await png("#e0637c")], "rouge.png", { type: "image/png" }));
      data.items.add(new File(["# Note"], "note.md", { type: "text/markdown" }));
      data.items.add(new File([await png("#2bb673")], "vert.png", { type: "image/png" }));
      let bubbled = false;
      const onWindow = () => (bubbled = true);
      window.addEventListener("drop", onWindow);
      document.querySelector(".cm-content")!.dispatchEvent(
        new DragEvent("drop", { dataTransfer: data, clientX: x, clientY: y, bubbles: true, cancelable: true }),
      );
      window.removeEventListener("drop", onWindow);
      return bubbled;
    }, { x: box.x + box.width - 5, y: box.y + box.height / 2 });
    expect(reached).toBe(false);
    await page.waitForFunction(() => ((window as unknown as { harness: Harness }).harness.text().match(/assets\//g) ?? []).length === 2);
    expect(await call((h) => h.text())).toMatch(/^Premier\n!\[rouge\]\(assets\/.{12}\.png\)\n!\[vert\]\(assets\/.{12}\.png\)\n\n\nDernier$/);
  });
});
