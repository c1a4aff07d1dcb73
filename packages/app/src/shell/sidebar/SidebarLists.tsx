import type { ReactNode } from "react";
import type { NoteRecord } from "../../store";
import type { SearchResult, TagTreeNode } from "../../search";
import { TagIcon } from "../../ui/icons";
import { rowIndent } from "./NoteRow";
import { byName } from "./tree";
import { shownTitle } from "../../ui/noteTitle";

/** The tag tree's rows under `node`, by name, each a button that searches for its tag. */
export function TagRows({ node, depth, onSearch }: { node: TagTreeNode; depth: number; onSearch: (query: string) => void }): ReactNode {
  return [...node.children.values()]
    .sort((a, b) => byName(a.name, b.name))
    .map((tag) => (
      <div key={tag.full}>
        <button type="button" className="tree-item tag" style={rowIndent(depth)} title={`#${tag.full}`} onClick={() => onSearch(`#${tag.full}`)}>
          <TagIcon className="tree-icon" />
          <span className="tree-label">
            <span className="tree-name">{tag.name}</span>
          </span>
          <span className="tree-count">{tag.count}</span>
        </button>
        <TagRows node={tag} depth={depth + 1} onSearch={onSearch} />
      </div>
    ));
}

export interface SearchResultsProps {
  rows: SearchResult<NoteRecord>[];
  searching: boolean;
  activeNoteId: string | null;
  showExt: boolean;
  onOpenNote: (noteId: string) => void;
}

/** The search's answer in place of the sections: a count (or the wait), then one row per note found. */
export function SearchResults({ rows, searching, activeNoteId, showExt, onOpenNote }: SearchResultsProps) {
  return (
    <section className="sidebar-section" aria-busy={searching}>
      <div className="section-title">{searching ? "Recherche…" : `${rows.length} résultat${rows.length > 1 ? "s" : ""}`}</div>
      {rows.map((r) => (
        <button
          key={r.note.id}
          type="button"
          className={r.note.id === activeNoteId ? "search-result active" : "search-result"}
          onClick={() => onOpenNote(r.note.id)}
        >
          <span className="result-title">
            {shownTitle(r.note.title)}
            {showExt ? <span className="tree-ext">.md</span> : null}
          </span>
          {r.snippet ? <span className="result-snippet">{r.snippet}</span> : null}
        </button>
      ))}
    </section>
  );
}
