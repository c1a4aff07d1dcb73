import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { findCycles, folderGraphOf, importGraphOf, specifiersOf, type ImportGraph } from "./importCycles";

const graphOf = (edges: Record<string, string[]>): ImportGraph => new Map(Object.entries(edges));

describe("findCycles", () => {
  const cases: [string, Record<string, string[]>, string[][]][] = [
    ["no edges", { a: [], b: [] }, []],
    ["a chain", { a: ["b"], b: ["c"], c: [] }, []],
    ["a diamond", { a: ["b", "c"], b: ["d"], c: ["d"], d: [] }, []],
    ["two files importing each other", { a: ["b"], b: ["a"] }, [["a", "b", "a"]]],
    ["a file importing itself", { a: ["a"] }, [["a", "a"]]],
    ["a long loop", { a: ["b"], b: ["c"], c: ["d"], d: ["a"] }, [["a", "b", "c", "d", "a"]]],
    ["a loop below an acyclic top", { top: ["x"], x: ["y"], y: ["z"], z: ["x"] }, [["x", "y", "z", "x"]]],
    ["two separate loops", { a: ["b"], b: ["a"], c: ["d"], d: ["c"] }, [["a", "b", "a"], ["c", "d", "c"]]],
    ["an edge to a file outside the tree", { a: ["outside"] }, []],
    ["the shortest way round a tangle", { a: ["b", "c"], b: ["c"], c: ["a"] }, [["a", "c", "a"]]],
  ];
  it.each(cases)("%s", (_name, edges, cycles) => {
    expect(findCycles(graphOf(edges))).toEqual(cycles);
  });

  it("follows a chain far deeper than the call stack", () => {
    const edges: Record<string, string[]> = {};
    const n = 50_000;
    for (let i = 0; i < n; i++) edges[`m${i}`] = [`m${i + 1}`];
    edges[`m${n}`] = ["m0"];
    const [cycle] = findCycles(graphOf(edges));
    expect(cycle).toHaveLength(n + 2);
  });
});

describe("specifiersOf", () => {
  it.each([
    ["a plain import", `import { a } from "./a";`, ["./a"]],
    ["a type-only import", `import type { A } from "./a";`, ["./a"]],
    ["an inline type import", `import { type A } from "./a";`, ["./a"]],
    ["a side-effect import", `import "./a.css";`, ["./a.css"]],
    ["a re-export", `export { a } from "./a"; export * from "./b";`, ["./a", "./b"]],
    ["a dynamic import", `const m = () => import("./lazy");`, ["./lazy"]],
    ["an import type in a type position", `let x: import("./t").T;`, ["./t"]],
    ["no import", `export const a = 1;`, []],
  ])("%s", (_name, text, specifiers) => {
    expect(specifiersOf("x.tsx", text)).toEqual(specifiers);
  });
});

describe("folderGraphOf", () => {
  it("joins files into their top folders, leaving out the root's files and each folder's own imports", () => {
    const graph = graphOf({
      "main.tsx": ["store/index.ts", "views/View.tsx"],
      "views/View.tsx": ["views/parts/Row.tsx", "store/index.ts"],
      "views/parts/Row.tsx": ["shell/frame.ts"],
      "shell/frame.ts": ["views/View.tsx", "store/index.ts"],
      "store/index.ts": [],
    });
    const folders = folderGraphOf(graph);
    expect(Object.fromEntries(folders)).toEqual({ views: ["store", "shell"], shell: ["views", "store"], store: [] });
    expect(findCycles(folders)).toEqual([["shell", "views", "shell"]]);
  });
});

describe("the page's source", () => {
  it("has no import cycle, type-only imports and lazy imports included", () => {
    const src = fileURLToPath(new URL("../src", import.meta.url));
    const graph = importGraphOf(src);
    expect(graph.size).toBeGreaterThan(100);
    expect(findCycles(graph).map((c) => c.join(" -> "))).toEqual([]);
  });

  it("has no cycle between its folders: each subsystem imports only the ones below it", () => {
    const src = fileURLToPath(new URL("../src", import.meta.url));
    expect(findCycles(folderGraphOf(importGraphOf(src))).map((c) => c.join(" -> "))).toEqual([]);
  });
});
