import { expect } from "vitest";
import * as Y from "yjs";
import { seededRandom } from "./seededRandom";

/**
 * A workspace-like document edited by several replicas that exchange their changes in a random order, so
 * that items of one client sit against items of others: notes as nested maps (fields set, overwritten and
 * deleted), texts typed, cut and formatted (accents, emoji), a list, and notes removed whole. Answers the
 * document and each update it saw, in order.
 */
export function seededWorkspace(seed: number, steps: number, replicas = 3, gc = true): { doc: Y.Doc; updates: Uint8Array[] } {
  const rnd = seededRandom(seed);
  const docs = Array.from({ length: replicas }, (_, i) => {
    const doc = new Y.Doc({ gc });
    doc.clientID = 1000 + ((seed * 7 + i * 13) % 97) * 3 + i; // fixed, and not in creation order
    return doc;
  });
  const main = docs[0];
  const updates: Uint8Array[] = [];
  main.on("update", (u: Uint8Array) => updates.push(u));
  for (let step = 0; step < steps; step++) editAtRandom(docs, rnd, `${seed}-${step}`);
  for (const doc of docs) for (const other of docs) Y.applyUpdate(other, Y.encodeStateAsUpdate(doc, Y.encodeStateVector(other)));
  return { doc: main, updates };
}

function contentOf(doc: Y.Doc) {
  const contents = doc.getMap<Y.Text>("contents");
  return {
    notes: doc.getMap("notes").toJSON(),
    list: doc.getArray("list").toJSON(),
    texts: Object.fromEntries([...contents.entries()].map(([id, text]) => [id, text.toDelta()])),
  };
}

/** Everything that tells two documents apart: their state, their deletions, and what they read as. */
export function expectSameDocument(actual: Y.Doc, expected: Y.Doc): void {
  expect(Y.encodeStateVector(actual)).toEqual(Y.encodeStateVector(expected));
  expect(
    Y.equalDeleteSets(Y.createDeleteSetFromStructStore(actual.store), Y.createDeleteSetFromStructStore(expected.store)),
  ).toBe(true);
  expect(contentOf(actual)).toEqual(contentOf(expected));
  expect(actual.store.pendingStructs).toBeNull();
  expect(actual.store.pendingDs).toBeNull();
}

const words = ["été", "naïve", "🙂 ok", "a", "Liste", "[[Lien]]", "𝄞x", "\n", "**gras**"];

/**
 * One random edit to one of `docs` (named `name` where it creates something): a note added, a record
 * changed, a text typed in, cut or formatted, the list changed, a note removed, or two replicas synced.
 */
export function editAtRandom(docs: readonly Y.Doc[], rnd: () => number, name: string): void {
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)];
  const doc = pick(docs);
  const notes = doc.getMap<Y.Map<unknown>>("notes");
  const contents = doc.getMap<Y.Text>("contents");
  const ids = [...notes.keys()];
  const op = rnd();
  doc.transact(() => {
    if (op < 0.2 || ids.length === 0) {
      const id = `n${name}`;
      const rec = new Y.Map<unknown>();
      notes.set(id, rec);
      rec.set("title", pick(words));
      rec.set("pinned", rnd() < 0.5);
      const props = new Y.Map<unknown>();
      rec.set("props", props);
      props.set("tags", [pick(words), name]);
      contents.set(id, new Y.Text(pick(words).repeat(1 + Math.floor(rnd() * 4))));
    } else if (op < 0.3) {
      const rec = notes.get(pick(ids));
      rec?.set("title", pick(words));
      if (rnd() < 0.3) rec?.delete("pinned");
      (rec?.get("props") as Y.Map<unknown> | undefined)?.set("n", name);
    } else if (op < 0.75) {
      const text = contents.get(pick(ids));
      if (!text) return;
      const len = text.length;
      let at = Math.floor(rnd() * (len + 1));
      // Never between the halves of a surrogate pair: the editor never puts the cursor there.
      if (at > 0 && at < len && /[\uD800-\uDBFF]/.test(text.toString()[at - 1])) at--;
      if (rnd() < 0.6 || len === 0) text.insert(at, pick(words));
      else if (rnd() < 0.5) text.delete(Math.min(at, len - 1), 1 + Math.floor(rnd() * Math.min(3, len - Math.min(at, len - 1))));
      else text.format(Math.min(at, len - 1), 2, { bold: rnd() < 0.7 ? true : null });
    } else if (op < 0.85) {
      const list = doc.getArray<unknown>("list");
      if (list.length > 0 && rnd() < 0.3) list.delete(Math.floor(rnd() * list.length), 1);
      else list.insert(Math.floor(rnd() * (list.length + 1)), [name, { k: pick(words) }]);
    } else if (op < 0.9) {
      const id = pick(ids);
      notes.delete(id);
      contents.delete(id);
    } else {
      const other = pick(docs);
      if (other !== doc) Y.applyUpdate(doc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(doc)));
    }
  });
}
