import { useEffect, useRef, useState, type ReactNode } from "react";
import { aiKeyNotice, aiProviders, updateAiSettings, useAiSettings, type AiProviderId, type AiSettings } from "../ai/aiSettings";
import { testAiConnection } from "../ai/aiRequests";
import { isDesktop, keyHint } from "../ui/platform";
import { Note, SegmentedField, type SegmentedOption } from "./controls";
import { SecretNoticeLine } from "./secretNotice";
import "./aiTab.css";

const providerLabels: Record<AiProviderId, string> = {
  "claude-code": "Claude Code",
  anthropic: "Claude (API)",
  openai: "OpenAI",
  local: "Local",
};
const providerOptions: SegmentedOption<string>[] = (Object.keys(aiProviders) as AiProviderId[]).map((id) => ({
  value: id,
  label: providerLabels[id],
}));

type TestState = { kind: "idle" } | { kind: "testing" } | { kind: "passed" } | { kind: "failed"; message: string };

function presetOf(provider: string) {
  return Object.prototype.hasOwnProperty.call(aiProviders, provider) ? aiProviders[provider as AiProviderId] : undefined;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function TextField({
  label,
  hint,
  value,
  placeholder,
  disabled,
  password = false,
  onChange,
}: {
  label: string;
  hint?: string;
  value: unknown;
  placeholder?: string;
  disabled: boolean;
  password?: boolean;
  onChange: (text: string) => void;
}) {
  return (
    <label className="field">
      <span>
        {label}
        {hint ? (
          <>
            {" "}
            <em>{hint}</em>
          </>
        ) : null}
      </span>
      <input
        type={password ? "password" : "text"}
        aria-label={label}
        value={String(value ?? "")}
        placeholder={placeholder}
        disabled={disabled}
        {...(password ? { autoComplete: "off" } : { spellCheck: false })}
        onChange={(e) => onChange(e.currentTarget.value)}
      />
    </label>
  );
}

function Switch({ label, checked, disabled = false, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="field row">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}

/**
 * The assistant's settings. Each change goes to the store at once (the key to the credential store on
 * the desktop) and makes an earlier connection test's verdict stale.
 */
export function AiTab() {
  const settings = useAiSettings();
  const [test, setTest] = useState<TestState>({ kind: "idle" });
  // Tells a test's late verdict from the current one: any change or unmount makes it stale.
  const run = useRef(0);
  useEffect(() => () => void run.current++, []);

  const change = (patch: Partial<AiSettings>) => {
    run.current++;
    setTest({ kind: "idle" });
    updateAiSettings(patch);
  };

  const startTest = () => {
    const mine = ++run.current;
    setTest({ kind: "testing" });
    testAiConnection(settings).then(
      () => {
        if (run.current === mine) setTest({ kind: "passed" });
      },
      (error: unknown) => {
        if (run.current === mine) setTest({ kind: "failed", message: messageOf(error) });
      },
    );
  };

  const off = !settings.enabled;
  const preset = presetOf(settings.provider);
  const testing = test.kind === "testing";

  let providerFields: ReactNode;
  if (settings.provider === "claude-code") {
    providerFields = (
      <>
        <Note>
          Claude Code répond depuis la machine : votre poste dans l'application installée,{" "}
          <strong>la machine qui exécute le conteneur</strong> dans la version web. Ni adresse ni clé à renseigner —
          c'est la session Claude Code déjà connectée qui est utilisée.
        </Note>
        {isDesktop ? (
          <TextField
            label="Chemin du binaire"
            hint="(vide = détection automatique dans le PATH)"
            value={settings.claudeBin}
            placeholder="claude"
            disabled={off}
            onChange={(claudeBin) => change({ claudeBin })}
          />
        ) : null}
        <TextField
          label="Modèle"
          hint="(vide = celui par défaut de Claude Code)"
          value={settings.model}
          placeholder="par défaut"
          disabled={off}
          onChange={(model) => change({ model })}
        />
      </>
    );
  } else {
    providerFields = (
      <>
        <TextField
          label="Adresse de l'API"
          value={settings.baseUrl}
          placeholder={preset?.baseUrl}
          disabled={off}
          onChange={(baseUrl) => change({ baseUrl })}
        />
        <TextField
          label="Clé API"
          hint={settings.provider === "local" ? "(souvent inutile en local)" : undefined}
          value={settings.apiKey}
          password
          disabled={off}
          onChange={(apiKey) => change({ apiKey })}
        />
        <SecretNoticeLine kind="key" store={aiKeyNotice} />
        <TextField
          label="Modèle"
          hint={preset?.model ? `ex. ${preset.model}` : undefined}
          value={settings.model}
          disabled={off}
          onChange={(model) => change({ model })}
        />
        {settings.provider !== "anthropic" ? (
          <TextField
            label="Modèle de transcription vocale"
            hint="ex. whisper-1"
            value={settings.transcriptionModel}
            placeholder="whisper-1"
            disabled={off}
            onChange={(transcriptionModel) => change({ transcriptionModel })}
          />
        ) : null}
      </>
    );
  }

  return (
    <>
      <Note>
        L'assistant IA (<kbd>{keyHint("⌘J")}</kbd>) reformule, corrige ou résume vos notes. Il est <strong>entièrement optionnel</strong>{" "}
        : rien n'est envoyé nulle part tant que vous ne l'appelez pas. Deux façons de le faire répondre, au choix :{" "}
        <strong>Claude Code</strong> — le CLI installé sur la machine, donc votre <strong>abonnement</strong> et{" "}
        <strong>aucun crédit d'API consommé</strong> — ou une <strong>API à crédits</strong> (Claude, OpenAI, ou tout
        serveur local compatible). Clé et réglages restent sur cet appareil.
      </Note>
      <Switch label="Activer l'assistant IA" checked={Boolean(settings.enabled)} onChange={(enabled) => change({ enabled })} />
      <Switch
        label="Afficher la bulle flottante en bas de la note"
        checked={Boolean(settings.bubble)}
        disabled={off}
        onChange={(bubble) => change({ bubble })}
      />
      <SegmentedField
        label="Fournisseur"
        options={providerOptions}
        value={settings.provider}
        disabled={off}
        onChange={(provider) => {
          const chosen = aiProviders[provider as AiProviderId];
          change({ provider, baseUrl: chosen.baseUrl, model: chosen.model });
        }}
      />
      {providerFields}
      <div className="sync-status-row">
        <button type="button" className="ghost-btn" disabled={off || testing} onClick={startTest}>
          {testing ? "Test en cours…" : "Tester la connexion"}
        </button>
        {test.kind === "passed" ? <span className="ai-test-ok">Le modèle répond</span> : null}
        {test.kind === "failed" ? <span className="ai-test-error">{test.message}</span> : null}
      </div>
      {settings.provider === "local" ? (
        <Note>
          Ollama : si le test échoue avec une erreur réseau, autorisez l'app avec <code>OLLAMA_ORIGINS=*</code> avant de
          lancer <code>ollama serve</code>.
        </Note>
      ) : null}
    </>
  );
}
