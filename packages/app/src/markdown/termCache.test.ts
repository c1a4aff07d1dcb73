import MiniSearch from "minisearch";
import { expect, test } from "vitest";
import { withTermCache } from "./noteIndex";

interface Doc {
  id: string;
  title: string;
  content: string;
}
const options = { fields: ["title", "content"], storeFields: ["title"] };

test("an index with the term cache holds exactly what a plain one holds, through additions and removals", () => {
  const plain = new MiniSearch<Doc>(options);
  const cached = withTermCache(new MiniSearch<Doc>(options));
  const docs: Doc[] = [
    { id: "a", title: "Tarte tarte", content: "pomme pomme poire tarte" },
    { id: "b", title: "Poire", content: "une poire, une seule" },
    { id: "c", title: "Mot unique", content: "zèbre" },
  ];
  const both = (f: (m: MiniSearch<Doc>) => void) => [plain, cached].forEach(f);
  both((m) => m.addAll(docs));
  // Removing the only note with "zèbre" takes the term out of the tree; adding it again must create it anew.
  both((m) => m.remove(docs[2]));
  both((m) => m.add({ id: "d", title: "Zèbre", content: "zèbre zèbre pomme" }));
  both((m) => m.remove(docs[0]));
  both((m) => m.add({ id: "a", title: "Tarte", content: "tarte fine" }));
  expect(JSON.stringify(cached.toJSON())).toBe(JSON.stringify(plain.toJSON()));
  for (const q of ["zèbre", "pomme", "tarte", "poire"]) expect(cached.search(q)).toEqual(plain.search(q));
});
