import { describe, expect, test } from "vitest";
import { classPaths, reviveClasses } from "./movedClasses";

class Pool {
  units = new Uint16Array(4);
  size(): number {
    return this.units.length;
  }
}
class Table {
  rows = new Map<number, number[]>([[1, [2, 3]]]);
  constructor(readonly pool: Pool) {}
  count(): number {
    return this.rows.size + this.pool.size();
  }
}
class Unknown {}
const classes = [Pool, Table];

describe("moving a graph of class instances through a structured clone", () => {
  test("every instance gets its class back, an instance held twice stays one object", () => {
    const pool = new Pool();
    const root = { table: new Table(pool), pool, list: [{ plain: true }] };
    const paths = classPaths(root, classes);
    const copy = structuredClone(root);
    reviveClasses(copy, paths, classes);
    expect(copy.table).toBeInstanceOf(Table);
    expect(copy.table.count()).toBe(5);
    expect(copy.pool).toBe(copy.table.pool);
    expect(Object.getPrototypeOf(copy.list[0])).toBe(Object.prototype);
  });

  test.each([
    ["a function", { table: new Table(new Pool()), call: () => 1 }, "a function at call"],
    ["an instance of a class not listed", { inner: { odd: new Unknown() } }, "Unknown at inner.odd"],
    ["an instance only inside a collection", { all: new Map([["a", new Pool()]]) }, "Pool (inside a collection)"],
    ["a function inside a collection", { all: [() => 1] }, "a function at (inside a collection)"],
  ])("%s is refused before sending", (_name, root, message) => {
    expect(() => classPaths(root, classes)).toThrow(message);
  });
});
