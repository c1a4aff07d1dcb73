import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";

/** Module graph: each file's path to the files it imports (only files inside the tree). */
export type ImportGraph = Map<string, string[]>;

/**
 * Every cycle of the graph, each once: for every strongly connected component with more than one file
 * (or a file importing itself), one closed path through it, starting and ending at its smallest name.
 * Tarjan's algorithm, iterative so that a deep chain of imports cannot overflow the stack.
 */
export function findCycles(graph: ImportGraph): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const components: string[][] = [];
  let next = 0;
  const targets = (n: string) => (graph.get(n) ?? []).filter((t) => graph.has(t));
  for (const root of [...graph.keys()].sort()) {
    if (index.has(root)) continue;
    const work: { node: string; edges: string[]; at: number }[] = [];
    const enter = (node: string) => {
      index.set(node, next);
      low.set(node, next);
      next++;
      stack.push(node);
      onStack.add(node);
      work.push({ node, edges: targets(node), at: 0 });
    };
    enter(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      if (frame.at < frame.edges.length) {
        const to = frame.edges[frame.at++];
        if (!index.has(to)) enter(to);
        else if (onStack.has(to)) low.set(frame.node, Math.min(low.get(frame.node)!, index.get(to)!));
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1].node;
        low.set(parent, Math.min(low.get(parent)!, low.get(frame.node)!));
      }
      if (low.get(frame.node) === index.get(frame.node)) {
        const members: string[] = [];
        let member: string;
        do {
          member = stack.pop()!;
          onStack.delete(member);
          members.push(member);
        } while (member !== frame.node);
        const selfLoop = members.length === 1 && targets(member).includes(member);
        if (members.length > 1 || selfLoop) components.push(members);
      }
    }
  }
  return components.map((members) => pathThrough(new Set(members), targets)).sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

/** A shortest closed path from the component's smallest file back to itself (breadth first). */
function pathThrough(members: Set<string>, targets: (n: string) => string[]): string[] {
  const start = [...members].sort()[0];
  const cameFrom = new Map<string, string>();
  const queue = [start];
  while (queue.length > 0) {
    const at = queue.shift()!;
    for (const to of targets(at)) {
      if (!members.has(to)) continue;
      if (to === start) {
        const path = [start];
        for (let n = at; n !== start; n = cameFrom.get(n)!) path.unshift(n);
        path.unshift(start);
        return path.length === 2 && at === start ? [start, start] : path;
      }
      if (!cameFrom.has(to)) {
        cameFrom.set(to, at);
        queue.push(to);
      }
    }
  }
  return [start];
}

const sourceExtensions = [".ts", ".tsx"];

function sourceFiles(dir: string): string[] {
  const files: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...sourceFiles(path));
    else if (sourceExtensions.some((e) => name.endsWith(e)) && !name.endsWith(".d.ts")) files.push(path);
  }
  return files;
}

/** The file a relative specifier names, tried as written, with each extension, then as a folder's index. */
function resolveSpecifier(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  const candidates = [
    base,
    ...sourceExtensions.map((e) => base + e),
    ...sourceExtensions.map((e) => join(base, "index" + e)),
  ];
  return candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? null;
}

/** Every module specifier a file names: imports and re-exports (type-only too) and dynamic import(). */
export function specifiersOf(fileName: string, text: string): string[] {
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (ts.isStringLiteral(node.moduleSpecifier)) found.push(node.moduleSpecifier.text);
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments.length > 0 &&
      ts.isStringLiteralLike(node.arguments[0])
    ) {
      found.push(node.arguments[0].text);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      found.push(node.argument.literal.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

/** The import graph of a source tree, named by paths relative to it. Test files are left out: nothing imports them. */
export function importGraphOf(root: string): ImportGraph {
  const graph: ImportGraph = new Map();
  for (const file of sourceFiles(root)) {
    if (/\.test\.tsx?$/.test(file)) continue;
    const edges = specifiersOf(file, readFileSync(file, "utf8"))
      .map((s) => resolveSpecifier(file, s))
      .filter((t): t is string => t !== null && !/\.test\.tsx?$/.test(t))
      .map((t) => relative(root, t));
    graph.set(relative(root, file), [...new Set(edges)]);
  }
  return graph;
}

/**
 * The graph between the tree's top folders: an edge wherever a file of one imports a file of another.
 * Files at the root (the entry point) are left out, since they import every subsystem to start it.
 */
export function folderGraphOf(graph: ImportGraph): ImportGraph {
  const folderOf = (file: string) => (file.includes("/") ? file.slice(0, file.indexOf("/")) : null);
  const folders: ImportGraph = new Map();
  for (const [file, targets] of graph) {
    const from = folderOf(file);
    if (from === null) continue;
    const edges = folders.get(from) ?? [];
    folders.set(from, edges);
    for (const target of targets) {
      const to = folderOf(target);
      if (to !== null && to !== from && !edges.includes(to)) edges.push(to);
    }
  }
  return folders;
}
