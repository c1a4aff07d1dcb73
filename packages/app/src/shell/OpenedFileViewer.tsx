import { useEffect, useMemo, useState } from "react";
import { renderMarkdown } from "../markdown";
import { frontmatterEnd } from "../store";
import { XIcon } from "../ui/icons";
import { isDesktop } from "../ui/platform";
import { loadCore } from "../bridge/loadCore";

/** A Markdown file handed over by the operating system. */
export interface OpenedFile {
  name: string;
  path: string;
  content: string;
}

function isOpenedFile(value: unknown): value is OpenedFile {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.name === "string" && typeof v.path === "string" && typeof v.content === "string";
}

/** The read-only preview of a file opened from the desktop; nothing is imported or saved. */
export function OpenedFileViewer() {
  const [file, setFile] = useState<OpenedFile | null>(null);

  useEffect(() => {
    if (!isDesktop) return;
    let mounted = true;
    let unlisten: (() => void) | null = null;
    void (async () => {
      try {
        const { invoke } = await loadCore();
        const pending = await invoke("take_opened_file");
        if (mounted && isOpenedFile(pending)) setFile(pending);
      } catch {
        // no pending file can be had: nothing shows
      }
    })();
    void (async () => {
      try {
        const { listen } = await import("../bridge/event");
        const stop = await listen<unknown>("opened-file", (e) => {
          if (mounted && isOpenedFile(e.payload)) setFile(e.payload);
        });
        if (mounted) unlisten = stop;
        else stop();
      } catch {
        // without the event the viewer only shows the launch-time file
      }
    })();
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, []);

  useEffect(() => {
    if (!file) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setFile(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [file]);

  const html = useMemo(() => (file ? renderMarkdown(file.content.slice(frontmatterEnd(file.content))) : ""), [file]);
  if (!file) return null;
  return (
    <div className="opened-file-viewer" role="dialog" aria-label={`Aperçu de ${file.name}`}>
      <div className="opened-file-head">
        <div className="opened-file-title">
          <strong>{file.name}</strong>
          <span className="opened-file-badge">lecture seule · non enregistré</span>
        </div>
        <div className="opened-file-path" title={file.path}>
          <bdi>{file.path}</bdi>
        </div>
        <button type="button" className="icon-btn" aria-label="Fermer l'aperçu" title="Fermer (Échap)" onClick={() => setFile(null)}>
          <XIcon />
        </button>
      </div>
      <div className="opened-file-body markdown-body" dangerouslySetInnerHTML={{ __html: html }} />
    </div>
  );
}
