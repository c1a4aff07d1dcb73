import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
// Start-up order: each import's load effects run in this order, before the entry's own steps below.
import "./styles";
import "./styles/prefs"; // display preferences applied to the root before the first render
import "./markdown/workspaceImages"; // rendered notes show their stored attachment images
import { installCodeCopyHandler } from "./markdown";
import { applyStoredPanelWidths } from "./shell/panels";
import { isDesktop } from "./shell/platform";
import { Root } from "./shell/Root";

installCodeCopyHandler();
applyStoredPanelWidths();

if (isDesktop) {
  const root = document.documentElement;
  root.setAttribute("data-shell", "tolvar");
  const platform = navigator.platform || navigator.userAgent;
  if (/mac/i.test(platform)) root.setAttribute("data-platform", "mac");
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
