import { App } from "./App";
import { AuthGate } from "./AuthGate";
import { isWeb } from "../ui/platform";
import { connectSameHost } from "../sync";

/** The top component: in a browser the sign-in gate comes first; the desktop shows the app directly. */
export function Root() {
  return isWeb ? <AuthGate onSignedIn={connectSameHost} /> : <App />;
}
