import { useMemo, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { extractHeadings, extractTags, renderMarkdown, type HeadingEntry } from "../../markdown";
import { getNote, getNoteContent, useContentsVersion, useWorkspaceVersion } from "../../store";
import { LinkIcon, TagIcon } from "../../ui/icons";
import { ResizeHandle } from "../../ui/ResizeHandle";
import { findBacklinks, findBacklinksIfReady, linkIndexVersion, subscribeLinkIndex, type Backlink } from "../links/workspaceLinks";
import { useNoteText } from "../useNoteText";
import { formatDay, hoverCardTop, previewMarkdown } from "./noteDetails";
import { useSpacedText } from "./useSpacedText";
import { useWordCount } from "./useWordCount";
import "./rightPanel.css";
import { shownTitle } from "../../ui/noteTitle";

export interface RightPanelProps {
  noteId: string;
  onNavigate: (id: string) => void;
  onTagClick: (tag: string) => void;
  onOutlineClick: (heading: HeadingEntry, index: number) => void;
}

/** What the link index may cost a redraw on the spot (ms): many notes changed at once are read after it. */
const backlinksOnTheSpotMs = 2;

/**
 * The note's backlinks. Only notes changed since the last question are re-read; when many changed (an
 * import's slice) the rows shown for this note stay up until the index, reading them in the background,
 * calls back. Another note, or another title, gets its answer at once.
 */
function useBacklinks(noteId: string, title: string): Backlink[] {
  useSyncExternalStore(subscribeLinkIndex, linkIndexVersion);
  const last = useRef<{ noteId: string; title: string; rows: Backlink[] } | null>(null);
  const kept = last.current && last.current.noteId === noteId && last.current.title === title ? last.current.rows : null;
  const rows = (kept ? findBacklinksIfReady(noteId, title, backlinksOnTheSpotMs) : null) ?? kept ?? findBacklinks(noteId, title);
  last.current = { noteId, title, rows };
  return rows;
}

/** The note's context beside the note view: outline, backlinks, tags and details. */
export function RightPanel({ noteId, onNavigate, onTagClick, onOutlineClick }: RightPanelProps) {
  useWorkspaceVersion();
  useContentsVersion();
  const [hovered, setHovered] = useState<{ id: string; top: number; of: string } | null>(null);

  const note = getNote(noteId);
  // The note's shared text itself, as the editor shows it: every keystroke or paste counts at once,
  // not after the workspace's next batched redraw.
  const text = useNoteText(noteId);
  // Both read the whole text: a long note's is taken at most a few times a second.
  const outlined = useSpacedText(text);
  const headings = useMemo(() => extractHeadings(outlined), [outlined]);
  const tags = useMemo(() => extractTags(outlined), [outlined]);
  // Counted again only where the text changes, not at every redraw the workspace's other changes bring.
  const words = useWordCount(noteId);
  const backlinks = useBacklinks(note?.id ?? noteId, note?.title ?? "");
  if (!note) return null;

  return (
    <aside className="right-panel">
      <ResizeHandle kind="panel" />
      {headings.length > 0 ? (
        <section className="panel-section">
          <div className="section-title">Plan</div>
          <nav className="outline" aria-label="Plan de la note">
            {headings.map((heading, i) => (
              <button
                type="button"
                key={`${heading.line}:${heading.text}`}
                className="outline-item"
                title={heading.text}
                style={{ paddingLeft: 8 + (heading.level - 1) * 12 }}
                onClick={() => onOutlineClick(heading, i)}
              >
                {heading.text}
              </button>
            ))}
          </nav>
        </section>
      ) : null}
      <section className="panel-section">
        <div className="section-title">
          <LinkIcon /> Liens entrants ({backlinks.length})
        </div>
        {backlinks.length === 0 ? (
          <p className="empty-hint">Aucune note ne pointe vers celle-ci. Utilisez [[{shownTitle(note.title)}]] ailleurs pour créer un lien.</p>
        ) : (
          <div className="backlinks">
            {backlinks.map(({ note: source, snippet }) => (
              <button
                type="button"
                key={source.id}
                className="backlink"
                onClick={() => {
                  // The row goes away with the note it belonged to, and no pointer-leave will say so.
                  setHovered(null);
                  onNavigate(source.id);
                }}
                onMouseEnter={(e) => setHovered({ id: source.id, top: e.currentTarget.getBoundingClientRect().top, of: note.id })}
                onMouseLeave={() => setHovered(null)}
              >
                <span className="backlink-title">{source.title}</span>
                <span className="backlink-snippet">{snippet}</span>
              </button>
            ))}
          </div>
        )}
      </section>
      {tags.length > 0 ? (
        <section className="panel-section">
          <div className="section-title">
            <TagIcon /> Tags
          </div>
          <div className="tag-row">
            {tags.map((tag) => (
              <button type="button" key={tag} className="tag-chip" onClick={() => onTagClick(tag)}>
                #{tag}
              </button>
            ))}
          </div>
        </section>
      ) : null}
      <section className="panel-section meta-section">
        <div className="section-title">Informations</div>
        <dl className="meta-list">
          <dt>Créée</dt>
          <dd>{formatDay(note.createdAt)}</dd>
          <dt>Modifiée</dt>
          <dd>{formatDay(note.updatedAt)}</dd>
          <dt>Mots</dt>
          <dd>{words}</dd>
        </dl>
      </section>
      {hovered && hovered.of === note.id && backlinks.some((b) => b.note.id === hovered.id)
        ? createPortal(
            <div
              className="hover-card markdown-body"
              style={{ top: hoverCardTop(hovered.top, window.innerHeight) }}
              // The note's own Markdown through the one renderer, which escapes raw HTML.
              dangerouslySetInnerHTML={{ __html: renderMarkdown(previewMarkdown(getNoteContent(hovered.id))) }}
            />,
            document.body,
          )
        : null}
    </aside>
  );
}
