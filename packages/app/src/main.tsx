import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles";
// The page's start-up, in order, in this one place. Module load effects run in import order:
import "./store/displayName"; // 1. asks the desktop host for the operating-system user name
import { afterWorkspaceDrawn, holdLoadForPreview, keepRecordsPreview } from "./store"; // 2. the workspace document and its local persistence, loading at once
import "./sync"; // 3. sync: the password, presence and the load-time connection from the stored settings
import { installCodeCopyHandler } from "./markdown"; // 4. the renderer's languages and rules
import "./markdown/workspaceImages"; //    rendered notes show their stored attachment images
import "./styles/prefs"; // 5. display preferences on the root element, before the first render
import "./ai/aiSettings"; // 6. assistant settings: first read, a key left in them moved out, the stored key requested
import { installTableCellListeners } from "./editor/tableCells";
import { mirrorPassMeasure, startMarkdownMirror } from "./mirror";
import { applyStoredPanelWidths } from "./ui/panels";
import { isDesktop } from "./ui/platform";
import { answerQuitRequests } from "./shell/quitFlush";
import { showRestartNotice } from "./lifecycle/restartNotice";
import { collectAfterStartup, pageStartupWork } from "./lifecycle/startupGarbage";
import { loadCore } from "./bridge/loadCore";
import { Root } from "./shell/Root";
import { seedWhenKnown } from "./shell/firstRun";
import { showShadowsAfterFirstFrame } from "./styles/firstFrameShadows";
import { pageMeasure, trimFontStacks } from "./styles/fontStacks";
import "./styles/surfaces.css"; // after every component's styles, which it restyles

installTableCellListeners(); // 7. the editor's page-wide table-cell listeners
// 8. the Markdown folder mirror (desktop only), once the loaded notes are on screen: its first pass reads
//    every file of the folder, which would otherwise hold back the first view. It reconciles the folder with
//    the notes whenever it runs, so a later start misses nothing. Then:
void afterWorkspaceDrawn().then(startMarkdownMirror);
keepRecordsPreview(); // the sidebar's copy for the next start, once the workspace has loaded
holdLoadForPreview(); // the last one's rows are painted before the stored updates are applied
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
    <Root />
  </StrictMode>,
);
// the first frame with the app is painted without box shadows, the next one with them
void showShadowsAfterFirstFrame(document.documentElement, appRoot);
