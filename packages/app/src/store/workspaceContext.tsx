import { createContext, useContext, type ReactNode } from "react";
import type { Workspace } from "./workspace";
import { currentWorkspace } from "./workspaceDoc";

const WorkspaceContext = createContext<Workspace | null>(null);

/** Gives the components below the workspace they show. */
export function WorkspaceProvider({ workspace, children }: { workspace: Workspace; children: ReactNode }) {
  return <WorkspaceContext.Provider value={workspace}>{children}</WorkspaceContext.Provider>;
}

/** The workspace of the nearest provider; the installed one for a component drawn without any (a test's). */
export function useWorkspace(): Workspace {
  return useContext(WorkspaceContext) ?? currentWorkspace();
}
