import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { describe, expect, test } from "vitest";
import { askDatabaseExists, whenNotesKnown } from "./notesKnown";
import { ReopeningDatabase } from "./reopeningDatabase";
import { workspaceLayout } from "./workspaceDatabase";

const openDatabase = (name: string, factory: IDBFactory) =>
  new ReopeningDatabase(workspaceLayout(name), { own: () => factory, fresh: () => factory }).open();

const never = new Promise<never>(() => {});
const first = <T>(p: Promise<T>) => Promise.race([p, new Promise<"pending">((r) => setTimeout(() => r("pending"), 50))]);

describe("when the workspace's notes are known", () => {
  test.each([
    ["no database existed: known at once, before loading ends", () => Promise.resolve(false), () => never, "none-stored"],
    ["the database existed: only once loaded", () => Promise.resolve(true), () => Promise.resolve(), "loaded"],
    ["the database existed, loading not done: not yet", () => Promise.resolve(true), () => never, "pending"],
    ["the browser cannot tell: once loaded", () => Promise.resolve(null), () => Promise.resolve(), "loaded"],
    ["the question failed: once loaded", () => Promise.reject(new Error("x")), () => Promise.resolve(), "loaded"],
    ["loading failed: known all the same", () => Promise.resolve(true), () => Promise.reject(new Error("y")), "loaded"],
  ] as const)("%s", async (_name, existed, loaded, known) => {
    expect(await first(whenNotesKnown(existed(), loaded()))).toBe(known);
  });

  test("a database is found by its exact name, and not before it is created", async () => {
    const factory = new IDBFactory();
    expect(await askDatabaseExists("tolvar-notes-workspace", factory)).toBe(false);
    (await openDatabase("tolvar-notes-workspace-2", factory)).close();
    expect(await askDatabaseExists("tolvar-notes-workspace", factory)).toBe(false);
    (await openDatabase("tolvar-notes-workspace", factory)).close();
    expect(await askDatabaseExists("tolvar-notes-workspace", factory)).toBe(true);
  });

  test("without an indexedDB, or one that cannot list, nothing is known early", async () => {
    expect(await askDatabaseExists("w", undefined)).toBeNull();
    const throwing = { databases: () => { throw new Error("refused"); } } as unknown as IDBFactory;
    expect(await askDatabaseExists("w", throwing)).toBeNull();
    const rejecting = { databases: () => Promise.reject(new Error("refused")) } as unknown as IDBFactory;
    expect(await askDatabaseExists("w", rejecting)).toBeNull();
  });
});
