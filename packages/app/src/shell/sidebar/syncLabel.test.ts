import { expect, test } from "vitest";
import { syncLabel } from "./syncLabel";

test.each([
  ["off", false, false, "Sync désactivée"],
  ["off", false, true, "Connexion…"],
  ["connecting", false, false, "Connexion…"],
  ["connected", false, false, "Synchronisé"],
  ["disconnected", false, false, "Hors ligne (les modifications seront synchronisées)"],
  ["disconnected", true, false, "Synchronisation arrêtée — voir Réglages → Synchronisation"],
  // Halted only means something while disconnected.
  ["connected", true, false, "Synchronisé"],
] as const)("%s, halted %s, awaiting the password %s: %j", (status, halted, awaits, label) => {
  expect(syncLabel(status, halted, awaits)).toBe(label);
});
