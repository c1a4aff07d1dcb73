// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";

const renderPdf = vi.fn<
  (title: string, html: string, className: string, withTitle: boolean, onProgress?: (page: number, pages: number) => void) => Promise<Uint8Array>
>();
const savePdf = vi.fn<(name: string, bytes: Uint8Array) => Promise<void>>();
const alertDialog = vi.fn<(o: { title?: string; message?: string }) => Promise<void>>(() => new Promise(() => {}));
vi.mock("./renderPdf", () => ({ renderPdf }));
vi.mock("./savePdf", () => ({ savePdf }));
vi.mock("../ui/dialogs", () => ({ alertDialog }));

const { createNote } = await import("../store");
const { freshWorkspace } = await import("../testing/replicas");
const { exportNotePdf, exportPdf } = await import("./exportPdf");
const { exportProgress } = await import("./exportProgress");

const bytes = new Uint8Array([37, 80, 68, 70]);
beforeEach(() => {
  vi.clearAllMocks();
  renderPdf.mockResolvedValue(bytes);
  savePdf.mockResolvedValue();
  freshWorkspace();
});

describe("exportNotePdf", () => {
  it("prints the body only: no properties block, no title heading, saved under the title", async () => {
    const id = createNote({ title: "Plan: T1/T2", content: "---\ntags: [a]\n---\n# Objectifs\n\nLivrer.\n" });
    await exportNotePdf(id);
    expect(renderPdf).toHaveBeenCalledTimes(1);
    const [title, html, className, withTitle] = renderPdf.mock.calls[0];
    expect([title, className, withTitle]).toEqual(["Plan: T1/T2", "markdown-body", false]);
    expect(html).toContain("Objectifs");
    expect(html).toContain("Livrer.");
    expect(html).not.toContain("tags");
    expect(savePdf.mock.calls).toEqual([["Plan- T1-T2.pdf", bytes]]);
  });

  it.each([
    ["", "Sans titre.pdf"],
    ["   ", "note.pdf"],
  ])("a note titled %j is saved as %j", async (title, fileName) => {
    await exportNotePdf(createNote({ title, content: "Un paragraphe." }));
    expect(savePdf.mock.calls[0][0]).toBe(fileName);
  });

  it("does nothing for a note that no longer exists", async () => {
    await exportNotePdf("gone");
    expect(renderPdf).not.toHaveBeenCalled();
    expect(alertDialog).not.toHaveBeenCalled();
  });
});

describe("exportPdf failures", () => {
  it.each<[string, () => void, string]>([
    ["the renderer throws", () => renderPdf.mockRejectedValue(new Error("Canvas 2D indisponible.")), "Canvas 2D indisponible."],
    ["the host rejects with plain text", () => savePdf.mockRejectedValue("accès refusé"), "accès refusé"],
  ])("%s: an alert titled Export PDF, not awaited, and the export still resolves", async (_name, fail, message) => {
    fail();
    await expect(exportPdf("Tableau", "<p>x</p>", "markdown-body", true)).resolves.toBeUndefined();
    expect(alertDialog.mock.calls).toEqual([[{ title: "Export PDF", message }]]);
  });

  it("a board export asks for the title heading and saves nothing when rendering failed", async () => {
    renderPdf.mockRejectedValue(new Error("boom"));
    await exportPdf("Sprint", "<div class=\"print-board\"></div>", "markdown-body", true);
    expect(renderPdf.mock.calls[0].slice(0, 4)).toEqual(["Sprint", '<div class="print-board"></div>', "markdown-body", true]);
    expect(savePdf).not.toHaveBeenCalled();
  });
});

describe("one export at a time, with its progress shown", () => {
  /** A render the test finishes by hand, reporting pages on the way. */
  function heldRender() {
    let finish!: () => void;
    let report!: (page: number, pages: number) => void;
    renderPdf.mockImplementation(
      (_t, _h, _c, _w, onProgress) =>
        new Promise<Uint8Array>((resolve) => {
          report = onProgress!;
          finish = () => resolve(bytes);
        }),
    );
    return { finish: () => finish(), report: (page: number, pages: number) => report(page, pages) };
  }
  const status = () => document.querySelector(".pdf-export-status");

  it("a second start while one runs is ignored (board, note or palette alike); the status follows the pages", async () => {
    const held = heldRender();
    const id = createNote({ title: "Longue", content: "Texte." });
    const first = exportPdf("Tableau", "<p>x</p>", "markdown-body", true);
    await vi.waitFor(() => expect(renderPdf).toHaveBeenCalledTimes(1));
    expect(exportProgress().running).toBe(true);
    expect(status()?.textContent).toBe("Export PDF : préparation…");

    await exportPdf("Tableau", "<p>x</p>", "markdown-body", true);
    await exportNotePdf(id);
    expect(renderPdf).toHaveBeenCalledTimes(1);

    held.report(3, 175);
    expect(status()?.textContent).toBe("Export PDF : page 3 sur 175…");
    expect(status()?.querySelector("progress")?.value).toBe(3);
    held.finish();
    await first;
    expect(savePdf).toHaveBeenCalledTimes(1);
    expect(exportProgress().running).toBe(false);
    expect(status()).toBeNull();

    // once it has ended, the next export starts
    renderPdf.mockResolvedValue(bytes);
    await exportNotePdf(id);
    expect(renderPdf).toHaveBeenCalledTimes(2);
  });

  it("a failed export also ends the busy state and removes the status", async () => {
    renderPdf.mockRejectedValue(new Error("boom"));
    await exportPdf("Tableau", "<p>x</p>");
    expect(exportProgress().running).toBe(false);
    expect(status()).toBeNull();
    await exportPdf("Tableau", "<p>x</p>");
    expect(renderPdf).toHaveBeenCalledTimes(2);
  });
});

describe("the note's text on paper reads as typed", () => {
  it.each([
    ["a table cell holding dashes", "| a | b |\n|---|---|\n| --- | -- |\n", ["<td>---</td>", "<td>--</td>"]],
    ["quotes and symbols", 'Il dit "oui" -- (c) l\'été...', ['"oui"', "--", "(c)", "l'été..."]],
  ])("%s", async (_what, content, kept) => {
    await exportNotePdf(createNote({ title: "Typo", content }));
    const html = renderPdf.mock.calls[0][1];
    for (const text of kept) expect(html.replaceAll("&quot;", '"').replaceAll("&#39;", "'")).toContain(text);
    expect(html).not.toMatch(/[—–“”’…©]/);
  });
});
