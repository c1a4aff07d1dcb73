// @vitest-environment jsdom
import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { WebSocket } from "ws";
import { startHomeServer, type HomeServer } from "../../e2e/support/homeServer";

/** One page of the app: its own workspace document, display name and sync connection. */
interface Page {
  store: typeof import("../store");
  sync: typeof import("./index");
  names: typeof import("../store/displayName");
}

async function openPage(): Promise<Page> {
  // Sync keeps one connection per page, in its modules: each page loads its own.
  vi.resetModules();
  const store = await import("../store");
  const names = await import("../store/displayName");
  const connection = await import("./connection");
  // Without the same-origin channel, whatever reaches the other page went through the server.
  connection.setProviderOptions({ WebSocketPolyfill: WebSocket as unknown as typeof globalThis.WebSocket, disableBc: true });
  const sync = await import("./index");
  const workspace = store.installWorkspace(store.createWorkspace());
  await sync.startSync(workspace);
  return { store, sync, names };
}

async function connect(page: Page): Promise<void> {
  page.sync.connectSync({ enabled: true, url: home.url, username: "camille", password: "pw" });
  await vi.waitFor(() => expect(page.sync.getSyncStatus()).toBe("connected"));
}

const text = (page: Page, id: string) => page.store.getNoteContent(id);

let home: HomeServer;
let a: Page;
let b: Page;
beforeAll(async () => {
  home = await startHomeServer({ users: { camille: "pw" } });
  a = await openPage();
  b = await openPage();
  await connect(a);
  await connect(b);
});
afterAll(async () => {
  for (const page of [a, b]) page?.sync.connectSync({ enabled: false, url: "", username: "", password: "" });
  await home?.close();
});

test("notes written on either page reach the other through the server, concurrent edits converge", async () => {
  const id = a.store.createNote({ title: "Courses", content: "pain" });
  await vi.waitFor(() => expect(text(b, id)).toBe("pain"));
  expect(b.store.getNote(id)?.title).toBe("Courses");

  // Both type at once, each before seeing the other's change.
  a.store.getNoteText(id)!.insert(0, "A ");
  b.store.getNoteText(id)!.insert(4, " B");
  await vi.waitFor(() => expect(text(a, id)).toBe(text(b, id)));
  expect(text(a, id)).toMatch(/^A pain B$/);
  expect(home.doc("tolvar").getMap("contents").get(id)?.toString()).toBe(text(a, id));
});

test("edits made while a page is cut off arrive once it reconnects", async () => {
  const id = b.store.createNote({ title: "Hors ligne" });
  await vi.waitFor(() => expect(a.store.getNote(id)).not.toBeNull());
  home.dropSockets();
  a.store.getNoteText(id)!.insert(0, "écrit pendant la coupure");
  await vi.waitFor(() => expect(text(b, id)).toBe("écrit pendant la coupure"));
});

test("each page shows the other under its display name, in the name's colour, and follows a new name", async () => {
  const seenByB = () =>
    [...b.sync.getAwareness()!.getStates().entries()]
      .filter(([client]) => client === a.store.workspaceDoc.clientID)
      .map(([, state]) => state.user);
  const colour = (name: string) => {
    let h = 0;
    for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) | 0;
    return b.sync.presenceColors[Math.abs(h) % 6];
  };
  await vi.waitFor(() => expect(seenByB()).toEqual([{ name: a.names.getDisplayName(), color: colour(a.names.getDisplayName()) }]));

  for (const name of ["Camille Martin", "Léa"]) {
    a.names.setDisplayNameOverride(name);
    await vi.waitFor(() => expect(seenByB()).toEqual([{ name, color: colour(name) }]));
  }
});
