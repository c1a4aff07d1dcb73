import { useState, type FormEvent } from "react";
import { AppIcon, Logo } from "../ui/brand";
import { login } from "./auth";
import "./login.css";

export interface LoginPageProps {
  loginEnabled: boolean;
  onAuthenticated: () => void;
}

/** The browser's full-page sign-in to the serving home server. */
export function LoginPage({ loginEnabled, onAuthenticated }: LoginPageProps) {
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || username === "" || password === "") return;
    setBusy(true);
    setError(null);
    try {
      const answer = await login(username, password);
      setBusy(false);
      if (answer.ok) onAuthenticated();
      else setError(answer.error || "Échec de connexion");
    } catch {
      setBusy(false);
      setError("Échec de connexion");
    }
  };

  return (
    <div className="login-page">
      <div className="login-card">
        <div className="login-brand">
          <AppIcon app="notes" size={76} />
          <div className="login-title">
            <Logo variant="wordmark" size="sm" app="notes" />
          </div>
        </div>
        {loginEnabled ? (
          <form className="login-form" onSubmit={onSubmit}>
            <label>
              Nom d'utilisateur
              <input
                type="text"
                autoComplete="username"
                spellCheck={false}
                autoFocus
                value={username}
                onChange={(e) => setUsername(e.target.value)}
              />
            </label>
            <label>
              Mot de passe
              <input
                type="password"
                autoComplete="current-password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
            {error ? (
              <div className="login-error" role="alert">
                {error}
              </div>
            ) : null}
            <button type="submit" className="primary-btn login-btn" disabled={busy || username === "" || password === ""}>
              {busy ? "Connexion…" : "Se connecter"}
            </button>
          </form>
        ) : (
          <div className="login-locked">
            <strong>Accès verrouillé</strong>
            <p>Les connexions sont désactivées pour le moment. Revenez plus tard.</p>
          </div>
        )}
        <div className="login-foot">Suite Tolvar Homelab · vos notes, chiffrées chez vous.</div>
      </div>
    </div>
  );
}
