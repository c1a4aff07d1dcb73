import { useCallback, useEffect, useState } from "react";
import { fetchMe } from "../sync/auth";
import { App } from "./App";
import { LoginPage } from "../sync/LoginPage";

type GateState = { loading: true } | { loading: false; signedIn: boolean; loginEnabled: boolean };

/** The browser's sign-in gate: asks the serving home server who is signed in before showing the app. */
export function AuthGate({ onSignedIn }: { onSignedIn?: () => void }) {
  const [state, setState] = useState<GateState>({ loading: true });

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

  if (state.loading) {
    return (
      <div className="login-page">
        <div className="login-loading" aria-label="Chargement" />
      </div>
    );
  }
  if (state.signedIn) return <App />;
  return <LoginPage loginEnabled={state.loginEnabled} onAuthenticated={() => void check()} />;
}
