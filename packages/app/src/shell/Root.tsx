import { useLayoutEffect } from "react";
import { App } from "./App";
import { AuthGate } from "./AuthGate";
import { isWeb } from "../ui/platform";
import { RegionBoundary } from "../ui/RegionBoundary";
import { connectSameHost } from "../sync";

/**
 * The top component: in a browser the sign-in gate comes first; the desktop shows the app directly.
 * `onFirstLayout`: called once the frame's first layout is committed (the sidebar's rows among it).
 */
export function Root({ onFirstLayout }: { onFirstLayout?: () => void }) {
  // After every child's own layout effects: what the first commit draws is in the document.
  useLayoutEffect(() => onFirstLayout?.(), [onFirstLayout]);
  // The last resort, for a fault in the frame itself; each region of the frame catches its own first.
  return <RegionBoundary label="la fenêtre">{isWeb ? <AuthGate onSignedIn={connectSameHost} /> : <App />}</RegionBoundary>;
}
