import { afterFrames } from "../util/afterFrames";
import { perWorkspace } from "./workspaceDoc";

/**
 * The longest background work waits for the first frames once the notes have loaded (ms). It only
 * matters when no frame comes at all (a hidden window); work then starts anyway.
 */
export const drawnBoundMs = 3000;

const drawn = perWorkspace(({ persistence }) => persistence.whenSynced.then(() => afterFrames(2, drawnBoundMs)));

/**
 * Resolves once the stored notes have loaded (or loading failed) and the next two frames, which show
 * them, have been painted. Work the first view does not need (the search index's build, the Markdown
 * folder's first pass) waits for it, so that it does not hold back the window the user is waiting for.
 */
export function afterWorkspaceDrawn(): Promise<void> {
  return drawn();
}
