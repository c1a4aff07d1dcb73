// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";

const pdfBytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 0, 255]);

afterEach(() => {
  vi.restoreAllMocks();
  vi.resetModules();
  vi.doUnmock("../ui/platform");
  vi.doUnmock("../bridge/loadCore");
});

describe("savePdf in a browser", () => {
  it("downloads the bytes as application/pdf under the exact name, then releases the address", async () => {
    vi.doMock("../ui/platform", () => ({ isDesktop: false, isWeb: true }));
    const blobs: Blob[] = [];
    const created = vi.spyOn(URL, "createObjectURL").mockImplementation((b) => {
      blobs.push(b as Blob);
      return "blob:tolvar/1";
    });
    const revoked = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicks: { href: string; download: string; revokedBefore: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download, revokedBefore: revoked.mock.calls.length > 0 });
    });
    const { savePdf } = await import("./savePdf");
    await savePdf("Réunion d'équipe.pdf", pdfBytes);

    expect(clicks).toEqual([{ href: "blob:tolvar/1", download: "Réunion d'équipe.pdf", revokedBefore: false }]);
    expect(created).toHaveBeenCalledTimes(1);
    expect(revoked.mock.calls).toEqual([["blob:tolvar/1"]]);
    expect(blobs[0].type).toBe("application/pdf");
    expect(new Uint8Array(await blobs[0].arrayBuffer())).toEqual(pdfBytes);
  });
});

describe("savePdf on the desktop", () => {
  async function withHost(answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>) {
    vi.doMock("../ui/platform", () => ({ isDesktop: true, isWeb: false }));
    const invoke = vi.fn(answer);
    vi.doMock("../bridge/loadCore", () => ({ loadCore: async () => ({ invoke }) }));
    const { savePdf } = await import("./savePdf");
    return { savePdf, invoke };
  }

  it("sends the proposed name and the bytes as a plain list of numbers; a cancelled dialog is no failure", async () => {
    const { savePdf, invoke } = await withHost(async () => false);
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click");
    await expect(savePdf("Été.pdf", pdfBytes)).resolves.toBeUndefined();
    expect(invoke.mock.calls).toEqual([["save_pdf", { defaultName: "Été.pdf", data: [0x25, 0x50, 0x44, 0x46, 0x2d, 0, 255] }]]);
    expect(JSON.stringify(invoke.mock.calls[0][1])).toContain('"data":[37,80,68,70,45,0,255]');
    expect(click).not.toHaveBeenCalled();
  });

  it("rejects with the host's text", async () => {
    const { savePdf } = await withHost(() => Promise.reject("receiving on a closed channel"));
    await expect(savePdf("a.pdf", pdfBytes)).rejects.toBe("receiving on a closed channel");
  });

  describe("gives the keyboard back once the save settles", () => {
    // An editor with its caret after "Bon", as the user left it before choosing the export.
    function editor() {
      document.body.innerHTML = '<div id="note" contenteditable="true" tabindex="0">Bonjour</div><input id="titre">';
      const note = document.getElementById("note") as HTMLElement;
      note.focus();
      const caret = document.createRange();
      caret.setStart(note.firstChild!, 3);
      caret.collapse(true);
      document.getSelection()!.removeAllRanges();
      document.getSelection()!.addRange(caret);
      return note;
    }
    // What the dialog does to the page meanwhile: the focus falls to the body and the selection is lost.
    function dialogTakesFocus() {
      (document.activeElement as HTMLElement).blur();
      document.getSelection()!.removeAllRanges();
    }

    it.each([
      ["saved", () => Promise.resolve(true)],
      ["cancelled", () => Promise.resolve(false)],
      ["failed", () => Promise.reject("disque plein")],
    ])("%s: the editor is focused again with its caret where it was", async (_name, settle) => {
      const note = editor();
      const { savePdf } = await withHost(() => {
        dialogTakesFocus();
        return settle();
      });
      await savePdf("a.pdf", pdfBytes).catch(() => {});
      expect(document.activeElement).toBe(note);
      const selection = document.getSelection()!;
      expect(selection.rangeCount).toBe(1);
      expect([selection.anchorNode, selection.anchorOffset, selection.isCollapsed]).toEqual([note.firstChild, 3, true]);
    });

    it("leaves the focus where the user has put it meanwhile", async () => {
      editor();
      const title = document.getElementById("titre") as HTMLInputElement;
      const { savePdf } = await withHost(async () => {
        dialogTakesFocus();
        title.focus();
        return true;
      });
      await savePdf("a.pdf", pdfBytes);
      expect(document.activeElement).toBe(title);
    });
  });
});
