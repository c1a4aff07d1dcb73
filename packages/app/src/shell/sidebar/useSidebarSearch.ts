import { useMemo, useRef, useSyncExternalStore } from "react";
import type { NoteRecord } from "../../store";
import { searchIndexBuilding, searchIndexVersion, searchNotesIfReady, subscribeSearchIndex, tagTreeIfReady, type SearchResult, type TagTreeNode } from "../../search";

const emptyTagTree: TagTreeNode = { name: "", full: "", count: 0, children: new Map() };
/** What taking in changed notes may cost a redraw on the spot once a tag tree is shown (ms). */
const treeOnTheSpotMs = 2;

/**
 * The sidebar's search rows and tag tree. The index follows every record and text change itself; asking
 * again after any change keeps the rows current (an edited, renamed or deleted note never lingers in the
 * results). While a large workspace is still being indexed the index has no answer yet: the last rows and
 * tree stay up until it has caught up and calls back.
 */
export function useSidebarSearch(query: string, workspaceVersion: number, contentsVersion: number) {
  const trimmed = query.trim();
  const indexVersion = useSyncExternalStore(subscribeSearchIndex, searchIndexVersion);
  const answer = useMemo(
    () => (trimmed ? searchNotesIfReady(query) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the versions are the index's change signals, read through the call
    [query, trimmed, workspaceVersion, contentsVersion, indexVersion],
  );
  // The last answer is kept with its query: while the index works on a change of the notes it stays up, but
  // the rows of an earlier query never show under a new one, which waits for its own.
  const lastAnswer = useRef<{ query: string; rows: SearchResult<NoteRecord>[] } | null>(null);
  if (answer) lastAnswer.current = { query, rows: answer };
  const kept = lastAnswer.current?.query === query ? lastAnswer.current.rows : null;
  // A question in flight over a changed workspace keeps its rows; a new query, or the first build, shows the wait.
  const searching = trimmed !== "" && answer === null && (kept === null || searchIndexBuilding());
  const results = trimmed ? (answer ?? kept ?? []) : null;
  const lastTree = useRef<TagTreeNode | null>(null);
  // With a tree on screen, many notes changed at once (an import's slice) are taken in after the redraw, in
  // the index's own turns: the tree shown stays up until it calls back.
  const freshTree = useMemo(
    () => tagTreeIfReady(lastTree.current ? treeOnTheSpotMs : undefined),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the versions are the index's change signals, read through the call
    [workspaceVersion, contentsVersion, indexVersion],
  );
  if (freshTree) lastTree.current = freshTree;
  const tagTree = freshTree ?? lastTree.current ?? emptyTagTree;
  return { results, searching, tagTree };
}
