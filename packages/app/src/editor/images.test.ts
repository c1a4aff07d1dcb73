// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { attachmentsMap, getAttachment, workspaceDoc } from "../store";
import type { NoteEditorInstance } from "./createNoteEditor";
import {
  browserImageCodec,
  dataUrlByteSize,
  getImageFiles,
  imageAltText,
  imageFileToMarkdown,
  insertImages,
  maxImageBytes,
  pasteImages,
  type ImageCodec,
} from "./images";
import * as Y from "yjs";
import { linkedReplicas, mountEditor, remoteOrigin } from "./testSupport";
import { pageEditorWorkspace } from "./pageWorkspace";

const alerts = vi.hoisted(() => [] as { title?: string; message?: string }[]);
vi.mock("../ui/dialogs", () => ({
  alertDialog: (options: { title?: string; message?: string }) => {
    alerts.push(options);
    return Promise.resolve();
  },
}));

// The machine may be busy: give asynchronous results room, they still have to come.

const MiB = 1024 * 1024;

/**
 * A stand-in image: its first twelve bytes give its size in pixels ("4000x3000;  "), padded to
 * `bytes`. "broken" in place of a size makes it undecodable.
 */
function imageFile(name: string, type: string, size: string, bytes = 1000): File {
  const head = `${size};`.padEnd(12, " ");
  return new File([head + "x".repeat(Math.max(0, bytes - head.length))], name, { type });
}

interface Drawn {
  width: number;
  height: number;
  type: string;
  quality?: number;
}

/** Decodes the stand-in images; encodings weigh what `weigh` says for the pixels and type asked. */
function fakeCodec(weigh: (d: Drawn) => number = () => 1000, opts: { noCanvas?: boolean } = {}) {
  const drawn: Drawn[] = [];
  const codec: ImageCodec = {
    async load(dataUrl) {
      const head = atob(dataUrl.slice(dataUrl.indexOf(",") + 1, dataUrl.indexOf(",") + 17));
      const m = /^(\d+)x(\d+);/.exec(head);
      if (!m) throw new Error("decode");
      return { width: Number(m[1]), height: Number(m[2]), image: {} as CanvasImageSource };
    },
    draw(_image, width, height) {
      if (opts.noCanvas) return null;
      return {
        toDataURL(type, quality) {
          const d = { width, height, type, quality };
          drawn.push(d);
          return `data:${type};base64,${"A".repeat(Math.ceil(weigh(d) / 3) * 4)}`;
        },
      };
    },
  };
  return { codec, drawn };
}

function storedOf(markdown: string) {
  const m = /^!\[([^\]]*)\]\(assets\/([^)]+)\)$/.exec(markdown);
  if (!m) throw new Error(`pas une image : ${markdown}`);
  return { alt: m[1], record: getAttachment(m[2])! };
}

beforeEach(() => {
  alerts.length = 0;
  workspaceDoc.transact(() => attachmentsMap.clear());
});

describe("preparing and storing one image", () => {
  test.each([
    ["a large PNG is scaled to 1600 px as PNG", imageFile("photo.png", "image/png", "4000x3000"), () => 2 * MiB, [
      { width: 1600, height: 1200, type: "image/png", quality: undefined },
    ], "image/png"],
    ["a PNG whose PNG encoding is too heavy falls back to JPEG", imageFile("photo.png", "image/png", "4000x3000"), (d: Drawn) =>
      d.type === "image/png" ? 5 * MiB : MiB, [
      { width: 1600, height: 1200, type: "image/png", quality: undefined },
      { width: 1600, height: 1200, type: "image/jpeg", quality: 0.82 },
    ], "image/jpeg"],
    ["a small JPEG is stored as it is", imageFile("vue.jpg", "image/jpeg", "1200x800", MiB), () => 0, [], "image/jpeg"],
    ["a heavy JPEG is re-encoded at its own size", imageFile("vue.jpg", "image/jpeg", "1200x800", 4 * MiB), () => MiB, [
      { width: 1200, height: 800, type: "image/jpeg", quality: 0.82 },
    ], "image/jpeg"],
    ["an SVG is always rasterised to PNG at its own size", imageFile("logo.svg", "image/svg+xml", "800x600"), () => 1000, [
      { width: 800, height: 600, type: "image/png", quality: undefined },
    ], "image/png"],
    ["an SVG without a size is drawn at 512 px", imageFile("logo.svg", "image/svg+xml", "0x0"), () => 1000, [
      { width: 512, height: 512, type: "image/png", quality: undefined },
    ], "image/png"],
    ["a GIF under 3 MiB is kept whole", imageFile("anim.gif", "image/gif", "broken", 2 * MiB), () => 0, [], "image/gif"],
  ])("%s", async (_name, file, weigh, expectedDrawn, storedMime) => {
    const { codec, drawn } = fakeCodec(weigh);
    const markdown = await imageFileToMarkdown(file, pageEditorWorkspace, codec);
    const { record } = storedOf(markdown);
    expect(drawn).toEqual(expectedDrawn);
    expect(record.mime).toBe(storedMime);
    if (expectedDrawn.length === 0) expect(record.data).toBe(btoa(await file.text()));
    expect(record.data.length * 0.75).toBeLessThanOrEqual(maxImageBytes);
  });

  test.each([
    ["not an image", imageFile("notes.txt", "text/plain", "10x10"), {}, "Ce fichier n'est pas une image."],
    ["undecodable", imageFile("casse.png", "image/png", "broken"), {}, "Image illisible."],
    ["no canvas", imageFile("grande.png", "image/png", "4000x3000"), { noCanvas: true }, "Compression indisponible."],
    ["a GIF over 3 MiB", imageFile("anim.gif", "image/gif", "10x10", 5 * MiB), {}, "Image trop lourde même après compression (max ~3 Mo). Réduisez-la avant de l’insérer."],
  ])("%s fails with its message and stores nothing", async (_name, file, opts, message) => {
    await expect(imageFileToMarkdown(file, pageEditorWorkspace, fakeCodec(() => 1000, opts).codec)).rejects.toThrow(message);
    expect(attachmentsMap.size).toBe(0);
  });

  test("an image still too heavy after JPEG is refused", async () => {
    const file = imageFile("immense.jpg", "image/jpeg", "8000x6000", 10 * MiB);
    await expect(imageFileToMarkdown(file, pageEditorWorkspace, fakeCodec(() => 4 * MiB).codec)).rejects.toThrow(/Image trop lourde/);
  });

  test.each([
    ["photo [1] (copie).png", "photo  1   copie"],
    [".png", "image"],
    ["archive.tar.gz", "archive.tar"],
    ["sans extension", "sans extension"],
    ["(  ).jpg", "image"],
  ])("the alt text of %j is %j", (name, alt) => {
    expect(imageAltText(name)).toBe(alt);
  });

  test("byte size is read from the data URL's length", () => {
    expect(dataUrlByteSize("data:image/png;base64,AAAAAAAA")).toBe(6);
  });
});

describe("finding the image files of a paste or a drop", () => {
  const png = new File(["p"], "a.png", { type: "image/png" });
  const text = new File(["t"], "a.md", { type: "text/markdown" });
  const item = (kind: string, type: string, file: File | null) => ({ kind, type, getAsFile: () => file }) as unknown as DataTransferItem;

  test.each([
    ["image files among others", null, [text, png], [png]],
    ["items when no file is an image", [item("string", "text/plain", null), item("file", "image/png", png)], [text], [png]],
    ["items that give no file are skipped", [item("file", "image/png", null)], [], []],
    ["nothing at all", null, null, []],
  ])("%s", (_name, items, files, expected) => {
    expect(getImageFiles(items as DataTransferItem[] | null, files as File[] | null)).toEqual(expected);
  });
});

describe("inserting images into the editor", () => {
  let editor: NoteEditorInstance | null = null;
  afterEach(() => {
    editor?.destroy();
    editor = null;
  });

  function openAt(doc: string, cursor = doc.length) {
    editor = mountEditor(linkedReplicas(doc).text);
    editor.view.dispatch({ selection: { anchor: cursor } });
    return editor.view;
  }

  test("an image pasted at the end of a line of text is stored once and referenced on the next line", async () => {
    const view = openAt("Voici le schéma");
    // jsdom decodes no image: the page's codec decodes the stand-in for this paste.
    const stand = fakeCodec().codec;
    vi.spyOn(browserImageCodec, "load").mockImplementation(stand.load);
    vi.spyOn(browserImageCodec, "draw").mockImplementation(stand.draw);
    let prevented = false;
    const file = imageFile("schéma.png", "image/png", "800x600");
    const event = { clipboardData: { items: [], files: [file] }, preventDefault: () => (prevented = true) } as unknown as ClipboardEvent;
    expect(pasteImages(event, view)).toBe(true);
    expect(prevented).toBe(true);
    await vi.waitFor(() => expect(view.state.doc.lines).toBe(3));
    expect(attachmentsMap.size).toBe(1);
    const [name] = [...attachmentsMap.keys()];
    expect(name).toMatch(/^[0-9a-f-]{12}\.png$/);
    expect(view.state.doc.toString()).toBe(`Voici le schéma\n![schéma](assets/${name})\n`);
    expect(view.state.selection.main.head).toBe(view.state.doc.length);
    vi.restoreAllMocks();
  });

  test("a paste without images is left to the editor", () => {
    const view = openAt("texte");
    const event = { clipboardData: { items: [], files: [] }, preventDefault: () => {} } as unknown as ClipboardEvent;
    expect(pasteImages(event, view)).toBe(false);
  });

  describe("a paste the page gets no file for asks the host's clipboard", () => {
    const pasteEvent = (text: string) => {
      const event = {
        clipboardData: { items: [], files: [], getData: (t: string) => (t === "text/plain" ? text : "") },
        defaultPrevented: false,
        preventDefault: () => (event.defaultPrevented = true),
      };
      return event;
    };
    const useStandInCodec = () => {
      const stand = fakeCodec().codec;
      vi.spyOn(browserImageCodec, "load").mockImplementation(stand.load);
      vi.spyOn(browserImageCodec, "draw").mockImplementation(stand.draw);
    };
    afterEach(() => vi.restoreAllMocks());

    test("an image on the host's clipboard goes in at the cursor as the paste of a file would", async () => {
      useStandInCodec();
      const view = openAt("Capture : ", 10);
      const host = vi.fn(async () => imageFile("image.png", "image/png", "640x480"));
      const event = pasteEvent("");
      expect(pasteImages(event as unknown as ClipboardEvent, view, host)).toBe(true);
      expect(event.defaultPrevented).toBe(true);
      await vi.waitFor(() => expect(view.state.doc.lines).toBe(3));
      const [name] = [...attachmentsMap.keys()];
      expect(view.state.doc.toString()).toBe(`Capture : \n![image](assets/${name})\n`);
      expect(host).toHaveBeenCalledTimes(1);
    });

    test.each([
      ["text on the clipboard is the editor's paste; the host is not asked", "du texte", false],
      ["no image on the host's clipboard inserts nothing", "", true],
    ])("%s", async (_what, text, asked) => {
      const view = openAt("texte");
      const host = vi.fn(async () => null);
      const event = pasteEvent(text);
      expect(pasteImages(event as unknown as ClipboardEvent, view, host)).toBe(asked);
      expect(host).toHaveBeenCalledTimes(asked ? 1 : 0);
      await Promise.resolve();
      await Promise.resolve();
      expect(view.state.doc.toString()).toBe("texte");
      expect(attachmentsMap.size).toBe(0);
    });

    test("a host that cannot read its clipboard says so in an alert", async () => {
      const view = openAt("texte");
      alerts.length = 0;
      const host = vi.fn(async () => {
        throw new Error("L'image du presse-papiers est trop lourde pour être collée.");
      });
      expect(pasteImages(pasteEvent("") as unknown as ClipboardEvent, view, host)).toBe(true);
      await vi.waitFor(() => expect(alerts).toHaveLength(1));
      expect(alerts[0]).toEqual({ title: "Image non insérée", message: "L'image du presse-papiers est trop lourde pour être collée." });
      expect(view.state.doc.toString()).toBe("texte");
    });
  });

  test("of three dropped images the broken second gets one alert; the others follow line by line", async () => {
    const view = openAt("Avant\n\nAprès", 6);
    const files = [
      imageFile("un.png", "image/png", "10x10"),
      imageFile("deux.png", "image/png", "broken"),
      imageFile("trois.png", "image/png", "10x10"),
    ];
    await insertImages(view, files, 6, fakeCodec().codec);
    const lines = view.state.doc.toString().split("\n");
    expect(lines[0]).toBe("Avant");
    expect(lines[1]).toMatch(/^!\[un\]\(assets\/.{12}\.png\)$/);
    expect(lines[2]).toMatch(/^!\[trois\]\(assets\/.{12}\.png\)$/);
    expect(lines.slice(3)).toEqual(["", "Après"]);
    expect(attachmentsMap.size).toBe(2);
    expect(alerts).toEqual([{ title: "Image non insérée", message: "Image illisible." }]);
  });

  test("a note closed while its image is prepared gets nothing stored", async () => {
    const view = openAt("texte");
    const pending = insertImages(view, [imageFile("tard.png", "image/png", "10x10")], undefined, fakeCodec().codec);
    editor!.destroy();
    editor = null;
    view.dom.remove();
    await pending;
    expect(attachmentsMap.size).toBe(0);
  });
});

describe("the insertion point follows changes made while an image is prepared", () => {
  let editor: NoteEditorInstance | null = null;
  afterEach(() => {
    editor?.destroy();
    editor = null;
  });
  test.each([
    ["the other device's lines arrive before the image is ready", true],
    ["they arrive after it went in", false],
  ])("%s", async (_name, arriveFirst) => {
    const here = new Y.Doc();
    const there = new Y.Doc();
    here.getMap<Y.Text>("contents").set("n", new Y.Text("Avant\n\nAprès"));
    Y.applyUpdate(there, Y.encodeStateAsUpdate(here));
    const exchange = () => {
      Y.applyUpdate(here, Y.encodeStateAsUpdate(there, Y.encodeStateVector(here)), remoteOrigin);
      Y.applyUpdate(there, Y.encodeStateAsUpdate(here, Y.encodeStateVector(there)), remoteOrigin);
    };
    editor = mountEditor(here.getMap<Y.Text>("contents").get("n")!);
    let ready!: () => void;
    const gate = new Promise<void>((resolve) => (ready = resolve));
    const base = fakeCodec().codec;
    const codec: ImageCodec = { ...base, load: async (url) => (await gate, base.load(url)) };
    const view = editor.view;
    const done = insertImages(view, [imageFile("un.png", "image/png", "10x10")], 6, codec);
    there.getMap<Y.Text>("contents").get("n")!.insert(0, "Titre\n\n");
    if (arriveFirst) exchange();
    ready();
    await done;
    exchange();
    const expected = /^Titre\n\nAvant\n!\[un\]\(assets\/.{12}\.png\)\n\nAprès$/;
    expect(view.state.doc.toString()).toMatch(expected);
    expect(there.getMap<Y.Text>("contents").get("n")!.toString()).toBe(view.state.doc.toString());
  });
});
