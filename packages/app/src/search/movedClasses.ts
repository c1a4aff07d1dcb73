// A structured clone (postMessage) copies an object's own fields, not its class: a class instance arrives as a
// plain object. `classPaths` notes where the instances of known classes sit in a graph before it is sent, and
// `reviveClasses` gives them their classes back on arrival, so that a graph of such instances moves between
// threads as it is, without code that copies each field.

export type MovableClass = { readonly prototype: object };

/** Each known instance of a graph: the field names leading to it from the root, and its class's place in the list. */
export type ClassPaths = Array<[path: string[], kind: number]>;

const where = (path: string[] | null) => (path ? path.join(".") || "(root)" : "(inside a collection)");

/**
 * Where the instances of `classes` sit in `root`, each at the first path met to it. Throws on what a structured
 * clone would drop or refuse (a function, an instance of another class), and on an instance held only inside a
 * collection (a Map, a Set, an array), which a path of field names cannot reach.
 */
export function classPaths(root: object, classes: readonly MovableClass[]): ClassPaths {
  const found: ClassPaths = [];
  const seen = new Set<object>();
  const visit = (value: unknown, path: string[] | null): void => {
    if (typeof value === "function") throw new Error(`a function at ${where(path)} cannot be moved`);
    if (value === null || typeof value !== "object" || seen.has(value)) return;
    seen.add(value);
    if (ArrayBuffer.isView(value) || value instanceof ArrayBuffer) return;
    if (value instanceof Map) {
      for (const [key, item] of value) {
        visit(key, null);
        visit(item, null);
      }
      return;
    }
    if (value instanceof Set || Array.isArray(value)) {
      for (const item of value) visit(item, null);
      return;
    }
    const prototype = Object.getPrototypeOf(value) as object | null;
    if (prototype !== Object.prototype && prototype !== null) {
      const kind = classes.findIndex((known) => known.prototype === prototype);
      const name = (prototype as { constructor?: { name?: string } }).constructor?.name ?? "?";
      if (kind < 0) throw new Error(`an instance of ${name} at ${where(path)} cannot be moved`);
      if (!path) throw new Error(`an instance of ${name} ${where(path)} cannot be moved`);
      found.push([path, kind]);
    }
    for (const [key, field] of Object.entries(value)) visit(field, path && [...path, key]);
  };
  visit(root, []);
  return found;
}

/** Gives the instances of a cloned graph their classes back, from the paths noted before it was sent. */
export function reviveClasses(root: object, paths: ClassPaths, classes: readonly MovableClass[]): void {
  for (const [path, kind] of paths) {
    const target = path.reduce<object>((object, key) => (object as Record<string, object>)[key], root);
    Object.setPrototypeOf(target, classes[kind].prototype);
  }
}
