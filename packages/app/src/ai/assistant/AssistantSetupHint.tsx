/** What the panel shows while no model is set up: the assistant is optional, and where to set it up. */
export function AssistantSetupHint({ onOpenSettings }: { onOpenSettings: () => void }) {
  return (
    <div className="ai-body">
      <p className="settings-note">
        L'assistant IA n'est pas configuré. Il est <strong>optionnel</strong> et fonctionne avec un modèle local (Ollama,
        LM Studio…) ou via une API compatible OpenAI / Claude — votre clé reste sur cet appareil.
      </p>
      <div>
        <button type="button" className="primary-btn" onClick={onOpenSettings}>
          Ouvrir les réglages IA…
        </button>
      </div>
    </div>
  );
}
