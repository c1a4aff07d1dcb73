// Full-text search and the tag tree: the subsystem's public face. The workspace's index lives in a worker
// (wordIndexClient.ts, wordIndexHost.ts, searchWorker.ts); NoteSearchIndex is the same index in the page,
// in typed arrays, with the order and scores of the MiniSearch version pinned in package.json, which its
// tests compare it against.
export {
  buildTagTree,
  listLiveTags,
  rebuildSearchIndex,
  searchIndexBuilding,
  searchIndexVersion,
  searchNotes,
  searchNotesIfReady,
  subscribeSearchIndex,
  tagTreeIfReady,
  startWorkspaceSearch as startSearch,
} from "./workspaceSearch";
export { NoteSearchIndex, searchResultLimit, type SearchResult, type SearchOptions, type SearchableNote } from "./noteIndex";
export { parseSearchQuery, type ParsedSearchQuery } from "./searchQuery";
export { buildTagTreeFrom, type TagTreeNode } from "./tagTree";
