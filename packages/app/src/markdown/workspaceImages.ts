import { resolveImageSrc } from "../store";
import { setImageSourceResolver } from "./imageSources";

// Rendered notes show their "assets/…" images from the workspace's stored attachments.
setImageSourceResolver(resolveImageSrc);
