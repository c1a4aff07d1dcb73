import { inflateSync } from "node:zlib";

/**
 * The page images of a PDF made by the page's renderer, decoded back to pixels so a test can look at what
 * each page shows. The renderer places one PNG-filtered, Flate-compressed RGB image per page (its alpha in a
 * separate soft mask); pages name it in their content stream through the shared resource dictionary.
 */
export interface PageImage {
  width: number;
  height: number;
  /** RGB, three bytes a pixel, row after row */
  rgb: Buffer;
}

interface PdfObject {
  dict: string;
  stream: Buffer | null;
}

function readObjects(bytes: Buffer): Map<number, PdfObject> {
  const text = bytes.toString("latin1");
  const objects = new Map<number, PdfObject>();
  const header = /(\d+) 0 obj\s*/g;
  for (let m = header.exec(text); m; m = header.exec(text)) {
    const start = m.index + m[0].length;
    const end = text.indexOf("endobj", start);
    const body = text.slice(start, end);
    const streamAt = body.indexOf("stream");
    if (streamAt < 0) {
      objects.set(Number(m[1]), { dict: body, stream: null });
      continue;
    }
    const dict = body.slice(0, streamAt);
    const length = Number(/\/Length (\d+)/.exec(dict)?.[1] ?? 0);
    let dataStart = start + streamAt + "stream".length;
    if (text[dataStart] === "\r") dataStart++;
    if (text[dataStart] === "\n") dataStart++;
    objects.set(Number(m[1]), { dict, stream: bytes.subarray(dataStart, dataStart + length) });
    header.lastIndex = end;
  }
  return objects;
}

/** Undoes the per-row PNG filters (the predictor of every image the renderer writes). */
function unfilter(data: Buffer, width: number, colors: number): Buffer {
  const stride = width * colors;
  const rows = data.length / (stride + 1);
  const out = Buffer.alloc(rows * stride);
  for (let y = 0; y < rows; y++) {
    const filter = data[y * (stride + 1)];
    const src = y * (stride + 1) + 1;
    const row = y * stride;
    for (let x = 0; x < stride; x++) {
      const left = x >= colors ? out[row + x - colors] : 0;
      const up = y > 0 ? out[row - stride + x] : 0;
      const upLeft = y > 0 && x >= colors ? out[row - stride + x - colors] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      out[row + x] = (data[src + x] + predicted) & 0xff;
    }
  }
  return out;
}

/** Each page's image, in page order. */
export function pageImages(bytes: Buffer): PageImage[] {
  const objects = readObjects(bytes);
  const byName = new Map<string, number>();
  for (const { dict } of objects.values()) {
    const xobjects = /\/XObject\s*<<([^>]*)>>/.exec(dict);
    if (!xobjects) continue;
    for (const m of xobjects[1].matchAll(/\/(\w+) (\d+) 0 R/g)) byName.set(m[1], Number(m[2]));
  }
  const images: PageImage[] = [];
  for (const { dict } of objects.values()) {
    if (!/\/Type \/Page\b(?!s)/.test(dict)) continue;
    const contents = objects.get(Number(/\/Contents (\d+) 0 R/.exec(dict)![1]))!;
    const ops = (/\/FlateDecode/.test(contents.dict) ? inflateSync(contents.stream!) : contents.stream!).toString("latin1");
    const name = /\/(\w+) Do/.exec(ops)![1];
    const image = objects.get(byName.get(name)!)!;
    const width = Number(/\/Width (\d+)/.exec(image.dict)![1]);
    const height = Number(/\/Height (\d+)/.exec(image.dict)![1]);
    const colors = Number(/\/Colors (\d+)/.exec(image.dict)?.[1] ?? 3);
    let data: Buffer = inflateSync(image.stream!);
    if (/\/Predictor/.test(image.dict)) data = unfilter(data, width, colors);
    images.push({ width, height, rgb: data });
  }
  return images;
}

/** The darkest channel of each row: 255 for a row of white paper. */
export function rowDarkness(image: PageImage): number[] {
  const rows: number[] = [];
  for (let y = 0; y < image.height; y++) {
    let min = 255;
    const row = y * image.width * 3;
    for (let i = 0; i < image.width * 3; i++) if (image.rgb[row + i] < min) min = image.rgb[row + i];
    rows.push(min);
  }
  return rows;
}
