/** Turns an image source as written in a note into the address the page should load. */
export type ImageSourceResolver = (src: string) => string;

let resolver: ImageSourceResolver = (src) => src;

/** Attachment references ("assets/…") resolve through the store; it registers itself here. */
export function setImageSourceResolver(next: ImageSourceResolver): void {
  resolver = next;
}

export function resolveRenderedImageSrc(src: string): string {
  return resolver(src);
}
