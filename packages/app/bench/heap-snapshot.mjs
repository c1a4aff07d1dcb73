// JavaScriptCore heap snapshots (the inspector's `Heap.snapshot`, JSON, version 2): the live heap by class and
// by holder, from the snapshot's nodes (each cell with its own size, string and buffer contents included) and
// its dominator tree (what a node alone keeps alive). The page's code is minified, so objects are told apart
// by the names of their properties, which minification keeps.

/** Nodes and edges in typed arrays, indexed by ordinal (node 0 is the root). */
export function parseSnapshot(json) {
  const s = typeof json === "string" ? JSON.parse(json) : json;
  const width = s.type === "GCDebugging" ? 7 : 4;
  const count = s.nodes.length / width;
  const size = new Float64Array(count);
  const cls = new Uint32Array(count);
  const internal = new Uint8Array(count);
  const ordinal = new Map();
  for (let i = 0; i < count; i++) {
    ordinal.set(s.nodes[i * width], i);
    size[i] = s.nodes[i * width + 1];
    cls[i] = s.nodes[i * width + 2];
    internal[i] = s.nodes[i * width + 3] & 1;
  }
  const edgeCount = s.edges.length / 4;
  const from = new Uint32Array(edgeCount);
  const to = new Uint32Array(edgeCount);
  const kind = new Uint8Array(edgeCount);
  const data = new Uint32Array(edgeCount);
  let kept = 0;
  for (let e = 0; e < edgeCount; e++) {
    const a = ordinal.get(s.edges[e * 4]);
    const b = ordinal.get(s.edges[e * 4 + 1]);
    if (a === undefined || b === undefined) continue;
    from[kept] = a;
    to[kept] = b;
    kind[kept] = s.edges[e * 4 + 2];
    data[kept] = s.edges[e * 4 + 3];
    kept++;
  }
  // Outgoing edges by node, in CSR form.
  const firstEdge = new Uint32Array(count + 1);
  for (let e = 0; e < kept; e++) firstEdge[from[e] + 1]++;
  for (let i = 0; i < count; i++) firstEdge[i + 1] += firstEdge[i];
  const fill = firstEdge.slice(0, count);
  const out = new Uint32Array(kept);
  for (let e = 0; e < kept; e++) out[fill[from[e]]++] = e;
  return { count, size, cls, internal, classNames: s.nodeClassNames, edgeTypes: s.edgeTypes, edgeNames: s.edgeNames, to, kind, data, firstEdge, out, root: ordinal.get(0) ?? 0 };
}

/** The name an edge is known by: a property or variable name, an index, or the edge type. */
export function edgeName(g, e) {
  const type = g.edgeTypes[g.kind[e]];
  if (type === "Property" || type === "Variable") return g.edgeNames[g.data[e]];
  if (type === "Index") return `[${g.data[e]}]`;
  return `(${type.toLowerCase()})`;
}

/**
 * Immediate dominators (Cooper, Harvey and Kennedy's iteration over a reverse postorder from the root).
 * Cells the snapshot lists with no path from its root (held through edges it leaves out: the engine's own,
 * the page's objects) hang from the root: first each cell nothing points at, then each cycle left over.
 */
export function dominators(g) {
  const order = new Int32Array(g.count).fill(-1); // postorder number
  const byOrder = new Uint32Array(g.count);
  const fromRoot = new Uint8Array(g.count);
  const pointedAt = new Uint8Array(g.count);
  for (let e = 0; e < g.to.length; e++) pointedAt[g.to[e]] = 1;
  let n = 0;
  const cursor = new Uint32Array(g.count);
  const seen = new Uint8Array(g.count);
  const stack = [];
  /** Depth-first from `start`, numbering each cell once all below it are numbered. */
  const walk = (start) => {
    seen[start] = 1;
    cursor[start] = g.firstEdge[start];
    stack.push(start);
    while (stack.length) {
      const v = stack[stack.length - 1];
      if (cursor[v] < g.firstEdge[v + 1]) {
        const w = g.to[g.out[cursor[v]++]];
        if (!seen[w]) {
          seen[w] = 1;
          cursor[w] = g.firstEdge[w];
          stack.push(w);
        }
      } else {
        stack.pop();
        order[v] = n;
        byOrder[n++] = v;
      }
    }
  };
  seen[g.root] = 1; // numbered last, below everything hung from it
  for (let i = g.firstEdge[g.root]; i < g.firstEdge[g.root + 1]; i++) if (!seen[g.to[g.out[i]]]) walk(g.to[g.out[i]]);
  for (let v = 0; v < g.count; v++) if (!seen[v] && !pointedAt[v]) ((fromRoot[v] = 1), walk(v));
  for (let v = 0; v < g.count; v++) if (!seen[v]) ((fromRoot[v] = 1), walk(v));
  order[g.root] = n;
  byOrder[n++] = g.root;
  // Predecessors of reachable nodes.
  const predCount = new Uint32Array(g.count + 1);
  for (let v = 0; v < g.count; v++) {
    if (fromRoot[v]) predCount[v + 1]++;
    for (let i = g.firstEdge[v]; i < g.firstEdge[v + 1]; i++) predCount[g.to[g.out[i]] + 1]++;
  }
  for (let i = 0; i < g.count; i++) predCount[i + 1] += predCount[i];
  const preds = new Uint32Array(predCount[g.count]);
  const fill = predCount.slice(0, g.count);
  for (let v = 0; v < g.count; v++) {
    if (fromRoot[v]) preds[fill[v]++] = g.root;
    for (let i = g.firstEdge[v]; i < g.firstEdge[v + 1]; i++) preds[fill[g.to[g.out[i]]]++] = v;
  }
  const idom = new Int32Array(g.count).fill(-1);
  idom[g.root] = g.root;
  const intersect = (a, b) => {
    while (a !== b) {
      while (order[a] < order[b]) a = idom[a];
      while (order[b] < order[a]) b = idom[b];
    }
    return a;
  };
  for (let changed = true; changed; ) {
    changed = false;
    for (let k = n - 1; k >= 0; k--) {
      const v = byOrder[k];
      if (v === g.root) continue;
      let next = -1;
      for (let i = predCount[v]; i < predCount[v + 1]; i++) {
        const p = preds[i];
        if (idom[p] < 0) continue;
        next = next < 0 ? p : intersect(p, next);
      }
      if (next >= 0 && idom[v] !== next) {
        idom[v] = next;
        changed = true;
      }
    }
  }
  // Retained sizes, children before parents (postorder).
  const retained = new Float64Array(g.count);
  for (let k = 0; k < n; k++) {
    const v = byOrder[k];
    retained[v] += g.size[v];
    if (v !== g.root) retained[idom[v]] += retained[v];
  }
  return { idom, retained, reachable: n, fromRoot };
}

/** The names of a node's own properties. */
export function propertyNames(g, v) {
  const props = [];
  for (let i = g.firstEdge[v]; i < g.firstEdge[v + 1]; i++) {
    const e = g.out[i];
    if (g.edgeTypes[g.kind[e]] === "Property") props.push(g.edgeNames[g.data[e]]);
  }
  return props;
}

/** A node's label: its class, and for plain objects and minified classes the first property names it has. */
export function labeller(g) {
  const cache = new Map();
  return (v) => {
    const name = g.classNames[g.cls[v]];
    if (!(name === "Object" || name.length <= 2)) return name;
    const props = propertyNames(g, v);
    const key = `${name}{${props.sort().slice(0, 6).join(",")}${props.length > 6 ? ",…" : ""}}`;
    if (!cache.has(key)) cache.set(key, key);
    return cache.get(key);
  };
}

/** Self size and count by label, largest first. */
export function byLabel(g, label, reachable = null) {
  const sums = new Map();
  for (let v = 0; v < g.count; v++) {
    if (reachable && reachable[v] < 0) continue;
    const key = label(v);
    const s = sums.get(key) ?? { label: key, size: 0, count: 0 };
    s.size += g.size[v];
    s.count++;
    sums.set(key, s);
  }
  return [...sums.values()].sort((a, b) => b.size - a.size);
}

/**
 * Holders: each reachable node's self size goes to the nearest node above it in the dominator tree that one
 * of `holders` recognises (`test(className, propertyNames)`), else to "(other)". Answers rows of name, size
 * and the count of holder nodes.
 */
export function byHolder(g, dom, holders) {
  const owner = new Int32Array(g.count).fill(-2); // -2 unknown, -1 none, else holder index
  const recognised = (v) => {
    const props = new Set(propertyNames(g, v));
    return holders.findIndex((h) => h.test(g.classNames[g.cls[v]], props));
  };
  const resolve = (v) => {
    const path = [];
    let u = v;
    while (owner[u] === -2) {
      const h = recognised(u);
      if (h >= 0) {
        owner[u] = h;
        break;
      }
      if (u === g.root) {
        owner[u] = -1;
        break;
      }
      path.push(u);
      u = dom.idom[u];
    }
    for (const p of path) owner[p] = owner[u];
    return owner[v];
  };
  const sums = new Map(holders.map((h) => [h.name, { name: h.name, size: 0, holders: 0 }]));
  sums.set("(other)", { name: "(other)", size: 0, holders: 0 });
  for (let v = 0; v < g.count; v++) {
    if (dom.idom[v] < 0) continue;
    const h = resolve(v);
    const s = sums.get(h < 0 ? "(other)" : holders[h].name);
    s.size += g.size[v];
    if (h >= 0 && recognised(v) === h) s.holders++;
  }
  return [...sums.values()].sort((a, b) => b.size - a.size);
}

/** The edge names from the root down the dominator tree to a node (the last `depth` of them). */
export function dominatorPath(g, dom, label, v, depth = 6) {
  const steps = [];
  let u = v;
  while (u !== g.root && steps.length < depth) {
    const parent = dom.idom[u];
    // held through several paths (the dominator is no direct parent), or through none the snapshot lists
    let name = dom.fromRoot[u] ? "(no listed path)" : "…";
    for (let i = g.firstEdge[parent]; i < g.firstEdge[parent + 1]; i++) {
      if (g.to[g.out[i]] === u) {
        name = edgeName(g, g.out[i]);
        break;
      }
    }
    steps.push(`${name}:${label(u)}`);
    u = parent;
  }
  return steps.reverse().join(" › ");
}

/**
 * The largest retainers: nodes retaining at least `min` bytes whose children each retain less than half of
 * them (so a chain of wrappers shows once, at its real holder), largest first.
 */
export function topRetainers(g, dom, min) {
  const biggestChild = new Float64Array(g.count);
  for (let v = 0; v < g.count; v++) {
    if (dom.idom[v] < 0 || v === g.root) continue;
    const p = dom.idom[v];
    if (dom.retained[v] > biggestChild[p]) biggestChild[p] = dom.retained[v];
  }
  const out = [];
  for (let v = 0; v < g.count; v++) {
    if (dom.idom[v] < 0 || v === g.root || dom.retained[v] < min) continue;
    if (biggestChild[v] * 2 >= dom.retained[v]) continue;
    out.push(v);
  }
  return out.sort((a, b) => dom.retained[b] - dom.retained[a]);
}
