import { useCallback, useEffect, useRef, useState } from "react";
import { fetchMe } from "../sync/auth";
import { onSessionLost } from "../sync/sessionLost";
import { App } from "./App";
import { prefetchParts } from "./prefetchParts";
import { LoginPage } from "../sync/LoginPage";

type GateState = { loading: true } | { loading: false; signedIn: boolean; loginEnabled: boolean };

/**
 * The browser's sign-in gate: asks the serving home server who is signed in before showing the app.
 * When the server later loses the session, the sign-in page comes back in front of the app, which
 * stays mounted underneath: the open note, its editor and everything typed are there after signing in.
 */
export function AuthGate({ onSignedIn }: { onSignedIn?: () => void }) {
  const [state, setState] = useState<GateState>({ loading: true });
  // Once shown, the app stays mounted for the page's life, hidden while the sign-in page is in front.
  const appShown = useRef(false);

  const check = useCallback(async () => {
    try {
      const me = await fetchMe();
      const signedIn = me?.authenticated === true;
      setState({ loading: false, signedIn, loginEnabled: me?.loginEnabled === true });
      if (signedIn) onSignedIn?.();
    } catch {
      setState({ loading: false, signedIn: false, loginEnabled: false });
    }
  }, [onSignedIn]);

  useEffect(() => {
    void check();
  }, [check]);

  useEffect(
    () => onSessionLost((me) => setState({ loading: false, signedIn: false, loginEnabled: me.loginEnabled === true })),
    [],
  );

  const signedIn = !state.loading && state.signedIn;
  useEffect(() => {
    if (signedIn) prefetchParts();
  }, [signedIn]);

  if (state.loading) {
    return (
      <div className="login-page">
        <div className="login-loading" aria-label="Chargement" />
      </div>
    );
  }
  if (state.signedIn) appShown.current = true;

  return (
    <>
      {appShown.current && (
        <div className="app-kept" style={{ display: state.signedIn ? "contents" : "none" }}>
          <App />
        </div>
      )}
      {!state.signedIn && <LoginPage loginEnabled={state.loginEnabled} onAuthenticated={() => void check()} />}
    </>
  );
}
