import type { SyncSettings } from "./settings";

/**
 * Why sync that is switched on with an address cannot sign in, in words the settings show: which field
 * is missing, or, when the password could not even be read from the system's keyring, that error.
 * Null when nothing is missing.
 */
export function missingSettingsError(settings: SyncSettings, passwordLoadError: string | null): string | null {
  const noUser = !settings.username;
  const noPassword = !settings.password;
  if (noPassword && !noUser && passwordLoadError) return passwordLoadError;
  const where = " : renseignez-le dans Réglages → Synchronisation puis cliquez sur « Appliquer ».";
  if (noUser && noPassword) return "Nom d'utilisateur et mot de passe manquants : renseignez-les dans Réglages → Synchronisation puis cliquez sur « Appliquer ».";
  if (noUser) return `Nom d'utilisateur manquant${where}`;
  if (noPassword) return `Mot de passe manquant${where}`;
  return null;
}
