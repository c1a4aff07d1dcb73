// The page's holders a heap snapshot is broken down by, told apart by their property names (the page's code
// is minified; property names survive it). Only properties holding objects or strings are edges of the
// snapshot (not numbers, booleans or null), so each holder is told by such properties. The first that matches
// a node wins.
const all = (...names) => (_cls, props) => names.every((n) => props.has(n));

export const pageHolders = [
  { name: "Yjs document (Doc)", test: all("store", "share", "subdocs") },
  { name: "local persistence (WorkspacePersistence)", test: all("doc", "whenSynced", "outstanding") },
  { name: "React fibre tree (FiberRoot)", test: all("containerInfo", "current") },
  { name: "CodeMirror view (EditorView)", test: all("viewState", "docView") },
  { name: "mirror state (records, dirs)", test: all("files", "dirs") },
  { name: "mirror memo (hashes, live index)", test: all("hashes", "contentsChanged", "recordsChanged") },
  { name: "link index (LinkIndex)", test: all("entries", "incoming") },
  { name: "sidebar records (SidebarRecords)", test: (_c, p) => p.has("rows") && p.has("byId") },
  { name: "module code (functions, executables)", test: (cls) => cls === "FunctionExecutable" || cls === "ModuleProgramExecutable" || cls === "ProgramExecutable" },
];
