import { resolveImageSrc } from "../store";
import { setImageSourceResolver } from "./imageSources";

/** Rendered notes show their "assets/…" images from the workspace's stored attachments from now on. */
export function startWorkspaceImages(): void {
  setImageSourceResolver(resolveImageSrc);
}
