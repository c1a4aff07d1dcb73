import { alertDialog } from "../ui/dialogs";
import { logout } from "./auth";

/** How the page reloads; tests under jsdom, which cannot navigate, put a recorder in its place. */
export const pageReload = { run: () => window.location.reload() };

/**
 * Signs the browser session out and reloads, so no view keeps showing the signed-in workspace. A sign-out
 * that never reached the server leaves the page as it is, and says so rather than failing silently.
 */
export async function signOutAndReload(): Promise<void> {
  try {
    await logout();
  } catch {
    void alertDialog({ title: "Déconnexion impossible", message: "Le serveur ne répond pas. Réessayez plus tard." });
    return;
  }
  pageReload.run();
}
