/**
 * The desktop host's clipboard image. The web engine of the desktop window hands a paste only the
 * clipboard's text and addresses, never its image: a pasted screenshot is asked from the host instead.
 */
import { loadCore } from "../bridge/loadCore";

/** A PNG on the clipboard as a file, the way a browser's paste would hand it; null when there is none. */
export type ClipboardImageSource = () => Promise<File | null>;

/** The file a data URL holds, named `name`, of the type the URL gives. */
export function dataUrlFile(dataUrl: string, name: string): File {
  const comma = dataUrl.indexOf(",");
  const type = /^data:([^;,]+)/.exec(dataUrl)?.[1] ?? "application/octet-stream";
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new File([bytes], name, { type });
}

export const hostClipboardImage: ClipboardImageSource = async () => {
  const { invoke } = await loadCore();
  const url = await invoke<string | null>("read_clipboard_image");
  return url === null ? null : dataUrlFile(url, "image.png");
};

/**
 * Whether a paste that carried no file may hold an image only the host can read: one with no text, which
 * the editor would paste as nothing anyway. A paste with text is the editor's.
 */
export function mayHoldHostImage(data: DataTransfer | null): boolean {
  if (!data) return true;
  const text = typeof data.getData === "function" ? data.getData("text/plain") : "";
  return text === "";
}
