import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles";
import { startDisplayName } from "./store/displayName";
import {
  afterWorkspaceDrawn, createWorkspace, installWorkspace, keepRecordsPreview, startStoreJudgement,
  workspaceDbName, WorkspaceProvider,
} from "./store";
import { startSync } from "./sync";
import { installCodeCopyHandler } from "./markdown";
import { startWorkspaceImages } from "./markdown/workspaceImages";
import { startPrefs } from "./styles/prefs";
import { startAiSettings } from "./ai/aiSettings";
import { startWorkspaceLinks } from "./views/links/workspaceLinks";
import { startSearch } from "./search";
import { installTableCellListeners } from "./editor/tableCells";
import { mirrorPassMeasure, startMarkdownMirror } from "./mirror";
import { applyStoredPanelWidths } from "./ui/panels";
import { isDesktop } from "./ui/platform";
import { answerQuitRequests } from "./shell/quitFlush";
import { showRestartNotice } from "./lifecycle/restartNotice";
import { collectAfterStartup, pageStartupWork } from "./lifecycle/startupGarbage";
import { loadCore } from "./bridge/loadCore";
import { Root } from "./shell/Root";
import { holdLoadForPreview } from "./shell/loadHold";
import { seedWhenKnown } from "./shell/firstRun";
import { showShadowsAfterFirstFrame } from "./styles/firstFrameShadows";
import { pageMeasure, trimFontStacks } from "./styles/fontStacks";
import "./styles/surfaces.css"; // after every component's styles, which it restyles

// The page's start-up, in order, in this one place; importing a module starts nothing.
void startDisplayName(); // 1. asks the desktop host for the operating-system user name
// 2. the workspace document and its local persistence, loading at once; what the store's judgement of it
//    needs at start (the last preview, the host's word on a damaged store)
const workspace = installWorkspace(createWorkspace({ database: workspaceDbName }));
startStoreJudgement();
void startSync(workspace); // 3. sync: the password, presence and the load-time connection from the stored settings
startWorkspaceImages(); // 4. rendered notes show their stored attachment images
startPrefs(); // 5. display preferences on the root element, before the first render
startAiSettings(); // 6. assistant settings: first read, a key left in them moved out, the stored key requested
startWorkspaceLinks(workspace); //    the link index follows the notes (built at the first question)
startSearch(workspace); //    the search index follows them too, in its worker; its first build waits for the first view
installTableCellListeners(); // 7. the editor's page-wide table-cell listeners
// 8. the Markdown folder mirror (desktop only), once the loaded notes are on screen: its first pass reads
//    every file of the folder, which would otherwise hold back the first view. It reconciles the folder with
//    the notes whenever it runs, so a later start misses nothing. Then:
void afterWorkspaceDrawn().then(startMarkdownMirror);
keepRecordsPreview(); // the sidebar's copy for the next start, once the workspace has loaded
// the last one's rows are painted before the stored updates are applied: the frame says when it is drawn
const loadHold = holdLoadForPreview(workspace);
void seedWhenKnown(); // a first start's notes, before the first render when the browser answers in time
installCodeCopyHandler();
applyStoredPanelWidths();
// the interface's font stacks from this machine's first installed family, before the first layout
trimFontStacks(document.documentElement, pageMeasure(document));

// 9. mark the root as running in the desktop shell; store everything before the window goes; say so when
//    the host reloaded the page after its process ended
if (isDesktop) {
  answerQuitRequests();
  showRestartNotice();
  const root = document.documentElement;
  root.setAttribute("data-shell", "tolvar");
  const platform = navigator.platform || navigator.userAgent;
  if (/mac/i.test(platform)) root.setAttribute("data-platform", "mac");
  // once the start-up's large work is over, the garbage it left is collected
  void import("./search").then(({ searchIndexBuilding }) =>
    collectAfterStartup(
      pageStartupWork(
        afterWorkspaceDrawn(),
        () => !searchIndexBuilding(),
        () => performance.getEntriesByName(mirrorPassMeasure).length > 0,
        () => loadCore().then(({ invoke }) => invoke("plugin:webview|collect_garbage")),
      ),
    ),
  );
}

// 10. render
const appRoot = document.getElementById("root")!;
createRoot(appRoot).render(
  <StrictMode>
    <WorkspaceProvider workspace={workspace}>
      <Root onFirstLayout={loadHold.framePainted} />
    </WorkspaceProvider>
  </StrictMode>,
);
// the first frame with the app is painted without box shadows, the next one with them
void showShadowsAfterFirstFrame(document.documentElement, appRoot);
