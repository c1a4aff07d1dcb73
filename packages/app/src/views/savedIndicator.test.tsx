// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import type { SaveState } from "../store";
import { holdCommits } from "../testing/heldCommits";

afterEach(cleanup);

const at = new Date(2026, 11, 16, 14, 5).getTime();

describe("what the saved indicator says", () => {
  test.each<{ name: string; save: SaveState; label: string; title: RegExp }>([
    { name: "every write committed", save: { state: "ready", failure: null, writing: false }, label: "Enregistré · 14:05", title: /Sauvegarde automatique/ },
    { name: "a write on its way", save: { state: "ready", failure: null, writing: true }, label: "Enregistrement…", title: /en cours d'enregistrement/ },
    { name: "stored notes still loading", save: { state: "loading", failure: null, writing: false }, label: "Enregistrement…", title: /en cours/ },
    {
      name: "storage refused, even with no write outstanding",
      save: { state: "failed", failure: "Les modifications ne sont pas enregistrées : l'espace de stockage de cet appareil est plein.", writing: false },
      label: "Non enregistré",
      title: /est plein/,
    },
    {
      name: "writes left unanswered by the storage",
      save: { state: "ready", failure: "Les modifications ne sont plus enregistrées depuis 14:05:00 : le stockage du navigateur ne répond pas.", writing: true },
      label: "Non enregistré",
      title: /depuis 14:05:00 : le stockage du navigateur ne répond pas/,
    },
    {
      name: "stored notes the storage leaves unloaded past the deadline: not the loading's usual word",
      save: {
        state: "loading",
        failure:
          "Les notes enregistrées ne sont pas encore chargées depuis 14:05:00 : le stockage du navigateur ne répond pas. Vos modifications sont gardées dans cette fenêtre.",
        writing: false,
      },
      label: "Non enregistré",
      title: /pas encore chargées depuis 14:05:00/,
    },
  ])("$name", async ({ save, label, title }) => {
    const { savedIndicator } = await import("./savedIndicator");
    const shown = savedIndicator(at, save);
    expect(shown.label).toBe(label);
    expect(shown.title).toMatch(title);
  });
});

describe("the indicator over the workspace's own storage", () => {
  test("an edit reads as being saved until its write has committed, then as saved", async () => {
    const store = await import("../store");
    const { SavedIndicator } = await import("./savedIndicator");
    // A page over the workspace's own database, as the start-up makes it.
    store.installWorkspace(store.createWorkspace({ database: store.workspaceDbName }));
    await store.workspacePersistence.whenSynced;
    const id = store.createNote({ title: "Plan" });
    await store.workspacePersistence.flush();
    const view = render(<SavedIndicator updatedAt={at} />);
    const text = () => view.container.textContent;
    expect(text()).toBe("Enregistré · 14:05");

    // Held back commits: the browser's storage at its slowest.
    const { commits, restore } = holdCommits();
    act(() => store.getNoteText(id)!.insert(0, "texte"));
    expect(text()).toBe("Enregistrement…");
    await vi.waitFor(() => expect(commits.length).toBeGreaterThan(0));
    restore();
    await new Promise((r) => setTimeout(r, 0));
    expect(text()).toBe("Enregistrement…"); // the write reached the database and is not committed yet
    act(() => commits.splice(0).forEach((commit) => commit()));
    expect(text()).toBe("Enregistré · 14:05");
    await store.workspacePersistence.destroy();
  });
});
