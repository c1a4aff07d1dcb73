import { loadCore } from "./loadCore";

/**
 * The workspace database's files as the desktop host keeps them: set aside into a dated recovery folder
 * when damaged, never deleted. Desktop only; a refusal rejects with the host's French text.
 */

export interface SetAsideFiles {
  /** The dated recovery folder holding them. */
  folder: string;
  /** What it holds, relative to it. */
  files: string[];
  /** French, when the host found the damage itself at start; else empty. */
  reason: string;
}

function asSetAside(value: unknown): SetAsideFiles | null {
  const v = value as Partial<SetAsideFiles> | null;
  if (!v || typeof v.folder !== "string" || !Array.isArray(v.files)) return null;
  return { folder: v.folder, files: v.files.map(String), reason: typeof v.reason === "string" ? v.reason : "" };
}

/** What the host set aside at start, before the page opened the database; null when nothing. */
export async function workspaceStoreStatus(): Promise<SetAsideFiles | null> {
  const { invoke } = await loadCore();
  return asSetAside(await invoke("workspace_store_status"));
}

/** Moves the database's files aside (the page has let its connection go); answers where they are. */
export async function setAsideWorkspaceStore(): Promise<SetAsideFiles | null> {
  const { invoke } = await loadCore();
  return asSetAside(await invoke("set_aside_workspace_store"));
}
