import type { MirrorWriteResult } from "./fsApi";
import { errorText, type PassContext } from "./passContext";
import type { WalkResult } from "./walk";

const assetsDirName = "assets";

/** Attachment names come from replicated data: only plain names may become paths. */
function isSafeAttachmentName(name: unknown): name is string {
  return typeof name === "string" && name !== "" && name !== "." && name !== ".." && !/[\\/\0]/.test(name);
}

function decodeBase64(data: unknown): Uint8Array {
  if (typeof data !== "string") throw new TypeError("attachment data is not text");
  const bin = atob(data);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

/**
 * Attachments, written once under assets/: never overwritten, never deleted. One whose stored data doesn't
 * decode (possible from another device) is left out alone; the others are still written.
 */
export async function writeAttachments(ctx: PassContext, scanDirs: WalkResult["dirs"]): Promise<void> {
  const { fs, store, report, key } = ctx;
  const assetsPath = `${ctx.root}/${assetsDirName}`;
  if (ctx.covered(key(assetsPath))) return;
  try {
    const attachments = store.listAttachments();
    if (attachments.length === 0) return;
    // A directory the walk found needs no mkdir, and the names its listing holds need no test: both
    // would only confirm what the pass already knows (and a mkdir would make the second walk list again).
    const found = scanDirs.get(key(assetsPath));
    if (found === undefined) {
      try {
        await fs.mkdir(assetsPath, { recursive: true });
      } catch (e) {
        report.dirsFailed.push({ path: assetsPath, error: errorText(e) });
        return; // nothing can be written in it; tried again next pass
      }
    }
    const listed = new Set((found !== undefined ? await ctx.listings.known(found) : null)?.map((e) => e.name));
    for (const a of attachments) {
      if (!isSafeAttachmentName(a.name)) continue;
      const p = `${assetsPath}/${a.name}`;
      if (listed.has(a.name)) continue;
      let bytes: Uint8Array;
      try {
        bytes = decodeBase64(a.data);
      } catch {
        // Its data came broken from another device: only this one is left out.
        report.attachmentsSkipped.push(a.name);
        continue;
      }
      // Only where no file has the name as it takes it: whatever another program put there meanwhile stays.
      let result: MirrorWriteResult | undefined;
      try {
        result = await fs.writeFileIfAbsent(p, bytes);
      } catch (e) {
        result = { status: "failed", error: errorText(e) };
      }
      // A host without the guard answers nothing once it has written.
      const status = result?.status ?? "written";
      if (status === "written") report.attachmentsWritten++;
      else if (result?.status === "failed") report.attachmentsFailed.push({ path: p, error: result.error });
    }
  } catch {
    // the attachments can't be listed: the next pass tries again
  }
}
