import type { EditorView } from "@codemirror/view";
import { ySyncFacet, type YSyncConfig } from "y-codemirror.next";
import { alertDialog } from "../ui/dialogs";
import { workspaceOf, type EditorWorkspace } from "./editorWorkspace";
import { isDesktop } from "../ui/platform";
import { hostClipboardImage, mayHoldHostImage, type ClipboardImageSource } from "./hostClipboard";

/** Longer side, in pixels, of a stored image. */
export const maxImageSide = 1600;
/** Largest stored image: 3 MiB. */
export const maxImageBytes = 3 * 1024 * 1024;
const jpegQuality = 0.82;

const notAnImage = "Ce fichier n'est pas une image.";
const unreadableFile = "Lecture du fichier impossible.";
const undecodable = "Image illisible.";
const noCanvas = "Compression indisponible.";
const tooHeavy = "Image trop lourde même après compression (max ~3 Mo). Réduisez-la avant de l’insérer.";

/** The byte size a data URL's base64 payload stands for, without decoding it. */
export function dataUrlByteSize(dataUrl: string): number {
  return Math.floor((dataUrl.length - dataUrl.indexOf(",") - 1) * 0.75);
}

/** The alt text of an image: its file name without the extension, brackets and parentheses blanked. */
export function imageAltText(fileName: string): string {
  const name = fileName.replace(/\.[^.]+$/, "").replace(/[[\]()]/g, " ").trim();
  return name === "" ? "image" : name;
}

const isImage = (type: string) => type.startsWith("image/");

/** The image files of a paste, a drop or a file input; items are looked at only when no file is an image. */
export function getImageFiles(
  items: DataTransferItemList | readonly DataTransferItem[] | null,
  files: FileList | readonly File[] | null,
): File[] {
  const found = files ? Array.from(files).filter((f) => isImage(f.type)) : [];
  if (found.length > 0 || !items) return found;
  for (const item of Array.from(items)) {
    if (item.kind !== "file" || !isImage(item.type)) continue;
    const file = item.getAsFile();
    if (file) found.push(file);
  }
  return found;
}

/** A decoded image drawn at a given size, ready to encode. */
export interface ImageDrawing {
  toDataURL(type: string, quality?: number): string;
}

/** Decoding and drawing; the page's own image element and canvas unless a test gives another. */
export interface ImageCodec {
  /** Rejects when the data cannot be decoded. */
  load(dataUrl: string): Promise<{ width: number; height: number; image: CanvasImageSource }>;
  /** Null when no 2-D drawing context is available. */
  draw(image: CanvasImageSource, width: number, height: number): ImageDrawing | null;
}

export const browserImageCodec: ImageCodec = {
  load(dataUrl) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve({ width: img.naturalWidth, height: img.naturalHeight, image: img });
      img.onerror = () => reject(new Error(undecodable));
      img.src = dataUrl;
    });
  },
  draw(image, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    ctx.drawImage(image, 0, 0, width, height);
    return {
      toDataURL(type, quality) {
        if (type !== "image/jpeg") return canvas.toDataURL(type, quality);
        // JPEG has no transparency: lay the image on white rather than let it turn black.
        const flat = document.createElement("canvas");
        flat.width = width;
        flat.height = height;
        const flatCtx = flat.getContext("2d");
        if (!flatCtx) return canvas.toDataURL(type, quality);
        flatCtx.fillStyle = "#fff";
        flatCtx.fillRect(0, 0, width, height);
        flatCtx.drawImage(canvas, 0, 0);
        return flat.toDataURL(type, quality);
      },
    };
  },
};

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(unreadableFile)));
    reader.onerror = () => reject(new Error(unreadableFile));
    reader.readAsDataURL(file);
  });
}

/** An image file ready to store: its alt text and its data, scaled and re-encoded when needed. */
export async function prepareImage(file: File, codec: ImageCodec = browserImageCodec): Promise<{ alt: string; dataUrl: string }> {
  if (!isImage(file.type)) throw new Error(notAnImage);
  const alt = imageAltText(file.name);
  let dataUrl = await readAsDataUrl(file);
  // An animated GIF would lose its animation on a canvas: it is kept as it is, or refused.
  if (file.type !== "image/gif") {
    let loaded;
    try {
      loaded = await codec.load(dataUrl);
    } catch {
      throw new Error(undecodable);
    }
    const width = loaded.width || 512;
    const height = loaded.height || 512;
    const scale = Math.min(1, maxImageSide / Math.max(width, height));
    const svg = file.type === "image/svg+xml";
    if (svg || scale < 1 || dataUrlByteSize(dataUrl) > maxImageBytes) {
      const drawing = codec.draw(loaded.image, Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale)));
      if (!drawing) throw new Error(noCanvas);
      const lossless = svg || file.type === "image/png" || file.type === "image/webp";
      dataUrl = lossless ? drawing.toDataURL("image/png") : drawing.toDataURL("image/jpeg", jpegQuality);
      if (lossless && dataUrlByteSize(dataUrl) > maxImageBytes) dataUrl = drawing.toDataURL("image/jpeg", jpegQuality);
    }
  }
  if (dataUrlByteSize(dataUrl) > maxImageBytes) throw new Error(tooHeavy);
  return { alt, dataUrl };
}

/** Stores one image as an attachment of `workspace` and answers its Markdown image text. */
export async function imageFileToMarkdown(
  file: File,
  workspace: Pick<EditorWorkspace, "storeImageDataUrl">,
  codec: ImageCodec = browserImageCodec,
): Promise<string> {
  const { alt, dataUrl } = await prepareImage(file, codec);
  return `![${alt}](${workspace.storeImageDataUrl(dataUrl)})`;
}

/**
 * A position in the editor's note that follows the changes made while images are being prepared
 * (typing here, another device, the mirror): it is kept in the shared text the editor is bound to,
 * and read back when the image goes in. Without a binding it is only kept within the note's length.
 */
function trackPosition(view: EditorView, pos: number): () => number {
  const sync = view.state.facet(ySyncFacet) as YSyncConfig | undefined;
  const clamp = (p: number) => Math.min(Math.max(p, 0), view.state.doc.length);
  if (!sync) return () => clamp(pos);
  // Tied to the character before it, so text typed right after the point stays after the image.
  const kept = sync.toYPos(pos, -1);
  return () => {
    try {
      return clamp(sync.fromYPos(kept).pos);
    } catch {
      return clamp(pos);
    }
  };
}

/**
 * Inserts images one after the other, each on a line of its own, at the position (the cursor by
 * default); each failure gets its own alert and the next image is still tried.
 */
export async function insertImages(
  view: EditorView,
  files: readonly File[],
  position?: number,
  codec: ImageCodec = browserImageCodec,
): Promise<void> {
  let point = trackPosition(view, position ?? view.state.selection.main.head);
  for (const file of files) {
    try {
      const { alt, dataUrl } = await prepareImage(file, codec);
      // The note may have been closed while the image was prepared: store nothing it would not show.
      if (!view.dom.isConnected) return;
      const markdown = `![${alt}](${workspaceOf(view.state).storeImageDataUrl(dataUrl)})`;
      const at = point();
      const lead = at > 0 && view.state.sliceDoc(at - 1, at) !== "\n" ? "\n" : "";
      const insert = `${lead}${markdown}\n`;
      view.dispatch({ changes: { from: at, insert }, selection: { anchor: at + insert.length }, userEvent: "input" });
      point = trackPosition(view, at + insert.length);
    } catch (error) {
      void alertDialog({ title: "Image non insérée", message: error instanceof Error ? error.message : String(error) });
    }
  }
  view.focus();
}

/**
 * Pasted images become attachments; any other paste goes on as usual. Where the page is not handed the
 * clipboard's image (the desktop window), a paste without text asks `hostImage` for it.
 */
export function pasteImages(
  event: ClipboardEvent,
  view: EditorView,
  hostImage: ClipboardImageSource | null = isDesktop ? hostClipboardImage : null,
): boolean {
  const data = event.clipboardData;
  const files = getImageFiles(data?.items ?? null, data?.files ?? null);
  if (files.length > 0) {
    event.preventDefault();
    void insertImages(view, files);
    return true;
  }
  if (!hostImage || !mayHoldHostImage(data)) return false;
  event.preventDefault();
  const at = trackPosition(view, view.state.selection.main.head);
  void hostImage().then(
    (file) => (file && view.dom.isConnected ? insertImages(view, [file], at()) : undefined),
    (error: unknown) =>
      void alertDialog({ title: "Image non insérée", message: error instanceof Error ? error.message : String(error) }),
  );
  return true;
}

/** Dropped images go in at the drop point and stop there (no page-wide import); other drops go on. */
export function dropImages(event: DragEvent, view: EditorView): boolean {
  const data = event.dataTransfer;
  const files = getImageFiles(data?.items ?? null, data?.files ?? null);
  if (files.length === 0) return false;
  event.preventDefault();
  event.stopPropagation();
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  void insertImages(view, files, pos ?? view.state.selection.main.head);
  return true;
}
