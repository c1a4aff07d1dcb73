// The stored workspace and its search, loaded only when the test asks (its first build then reads every stored
// note), beside an index built at once on this thread to compare answers with: e2e/search-first-build.e2e.ts.
import * as store from "../../src/store";
import { NoteSearchIndex } from "../../src/search/noteIndex";

store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));

store.workspacePersistence.whenSynced.then(() =>
  Object.assign(window, { store, NoteSearchIndex, loadSearch: () => import("../../src/search"), ready: true }),
);
