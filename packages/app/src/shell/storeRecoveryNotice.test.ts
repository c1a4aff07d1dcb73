import { describe, expect, test } from "vitest";
import { storeRecoveryLines } from "./StoreRecoveryNotice";

const base = { reason: "", folder: null, failure: null, pending: false };

describe("the damaged-store notice", () => {
  test("names the reason, the folder and what came back from the Markdown folder", () => {
    const lines = storeRecoveryLines({ ...base, reason: "fichier de la base de données coupé", folder: "/d/recovery/x" }, 3, true);
    expect(lines).toEqual([
      "L'espace de travail enregistré sur cet appareil n'a pas pu être lu (fichier de la base de données coupé) : il a été recréé, sans y remettre les notes de bienvenue.",
      "Les fichiers endommagés sont conservés dans « /d/recovery/x ».",
      "Repris du dossier Markdown : 3 notes.",
      "Ce qui n'était que dans ce stockage (tableaux, historique des versions des notes, icônes, épingles, favoris) n'a pas pu être repris.",
    ]);
  });

  test.each([
    { notice: { ...base, pending: true }, notes: 0, desktop: true, line: "Mise de côté des fichiers endommagés…" },
    { notice: { ...base, failure: "refusé" }, notes: 1, desktop: true, line: "Les fichiers endommagés n'ont pas pu être mis de côté : refusé" },
    { notice: base, notes: 1, desktop: true, line: "Repris du dossier Markdown : 1 note." },
    { notice: base, notes: 0, desktop: true, line: "Rien n'a encore été repris du dossier Markdown." },
  ])("says $line", ({ notice, notes, desktop, line }) => {
    expect(storeRecoveryLines(notice, notes, desktop)).toContain(line);
  });

  test("a browser has no Markdown folder to speak of", () => {
    expect(storeRecoveryLines(base, 2, false).some((l) => l.includes("Markdown"))).toBe(false);
  });
});
