import * as Y from "yjs";
import { createWorkspace, type Workspace, type WorkspaceOptions } from "../store/workspace";
import { currentWorkspace, installWorkspace } from "../store/workspaceDoc";
import { seededRandom } from "./seededRandom";

/** Makes a new workspace (in memory unless told) and installs it: the store's functions work on it from now on. */
export function freshWorkspace(options: WorkspaceOptions = {}): Workspace {
  return installWorkspace(createWorkspace(options));
}

/** Runs `act` with `workspace` installed, then puts back the one that was. */
export function inWorkspace<T>(workspace: Workspace, act: () => T): T {
  let before: Workspace | null = null;
  try {
    before = currentWorkspace();
  } catch {
    // none installed yet
  }
  installWorkspace(workspace);
  try {
    return act();
  } finally {
    if (before) installWorkspace(before);
  }
}

/**
 * `module` (the store's face, or a subsystem's) as seen from `workspace`: its functions run with that
 * workspace installed, and its workspace bindings (`workspaceDoc`, `notesMap`, …) are that workspace's.
 * Lets a test hold several pages at once, each over its own workspace, as `vi.resetModules()` once did.
 */
export function boundTo<M extends object>(module: M, workspace: Workspace): M {
  const own: Record<string, unknown> = {
    workspaceDoc: workspace.doc,
    notesMap: workspace.notes,
    foldersMap: workspace.folders,
    contentsMap: workspace.contents,
    attachmentsMap: workspace.attachments,
    boardsMap: workspace.boards,
    workspacePersistence: workspace.persistence,
  };
  return new Proxy(module, {
    get(target, key) {
      if (typeof key === "string" && key in own) return own[key];
      const value: unknown = Reflect.get(target, key);
      // Functions run in the workspace; classes (capitalised) are handed out as they are.
      if (typeof value !== "function" || typeof key !== "string" || /^[A-Z]/.test(key)) return value;
      return (...args: unknown[]) => inWorkspace(workspace, () => (value as (...a: unknown[]) => unknown)(...args));
    },
  });
}

/** The origin of updates the link delivers, so that a replica does not send them on again. */
export const linkOrigin = Symbol("simulated link");

/** One device: its workspace, and a way to act on it through the store. */
export interface Replica {
  readonly index: number;
  readonly workspace: Workspace;
  /** Runs `act` with this replica's workspace installed (store functions, boards, properties act on it). */
  run<T>(act: () => T): T;
}

interface Message {
  from: number;
  to: number;
  update: Uint8Array;
}

/**
 * Replicas joined by a simulated network, as the CRDT's own tests join their documents: every update a
 * replica makes is queued for each other one, and `deliver` hands the queued updates over in an order drawn
 * from the seed (so one update can overtake another, as over real links). A cut link drops what is sent
 * over it; healing it exchanges the missing updates both ways, as a sync provider does on reconnecting.
 */
export class ReplicaNetwork {
  readonly replicas: Replica[];
  private readonly queue: Message[] = [];
  private readonly cuts = new Set<string>();
  private readonly random: () => number;

  /** `atOnce`: every update is handed over as it is made, as over a link with no delay. */
  constructor(count: number, seed = 1, private readonly atOnce = false) {
    this.random = seededRandom(seed);
    this.replicas = Array.from({ length: count }, (_, index) => {
      const workspace = createWorkspace();
      workspace.doc.on("update", (update: Uint8Array, origin: unknown) => {
        if (origin === linkOrigin) return;
        for (let to = 0; to < count; to++) if (to !== index) this.send({ from: index, to, update });
      });
      return { index, workspace, run: <T>(act: () => T) => inWorkspace(workspace, act) };
    });
  }

  private static key(a: number, b: number): string {
    return a < b ? `${a}-${b}` : `${b}-${a}`;
  }

  private send(message: Message): void {
    if (this.cuts.has(ReplicaNetwork.key(message.from, message.to))) return;
    if (this.atOnce) Y.applyUpdate(this.replicas[message.to].workspace.doc, message.update, linkOrigin);
    else this.queue.push(message);
  }

  /** Updates sent and not delivered yet. */
  get pending(): number {
    return this.queue.length;
  }

  /** Hands over up to `count` queued updates (all by default), each drawn at random from the queue. */
  deliver(count = Infinity): void {
    for (let n = 0; n < count && this.queue.length > 0; n++) {
      const [message] = this.queue.splice(Math.floor(this.random() * this.queue.length), 1);
      Y.applyUpdate(this.replicas[message.to].workspace.doc, message.update, linkOrigin);
    }
  }

  /** Cuts the link between `a` and `b` (every link of `a` when `b` is not given): updates over it are lost. */
  cut(a: number, b?: number): void {
    for (const other of b === undefined ? this.others(a) : [b]) {
      this.cuts.add(ReplicaNetwork.key(a, other));
      for (let i = this.queue.length - 1; i >= 0; i--) {
        const m = this.queue[i];
        if (ReplicaNetwork.key(m.from, m.to) === ReplicaNetwork.key(a, other)) this.queue.splice(i, 1);
      }
    }
  }

  /** Joins `a` and `b` again (every link of `a` when `b` is not given); each sends the other what it lacks. */
  heal(a: number, b?: number): void {
    for (const other of b === undefined ? this.others(a) : [b]) {
      this.cuts.delete(ReplicaNetwork.key(a, other));
      for (const [from, to] of [[a, other], [other, a]]) {
        const source = this.replicas[from].workspace.doc;
        const target = this.replicas[to].workspace.doc;
        this.queue.push({ from, to, update: Y.encodeStateAsUpdate(source, Y.encodeStateVector(target)) });
      }
    }
  }

  private others(a: number): number[] {
    return this.replicas.map((r) => r.index).filter((i) => i !== a);
  }

  /** Delivers everything queued, until nothing is left. */
  settle(): void {
    while (this.queue.length > 0) this.deliver();
  }

  /** Each replica's document, as plain data: equal for every replica once they have converged. */
  states(): unknown[] {
    return this.replicas.map(({ workspace }) => documentState(workspace.doc));
  }
}

/**
 * A document's top-level maps (the workspace keeps every record in one) as plain data, every map's keys in
 * order, for comparing replicas.
 */
export function documentState(doc: Y.Doc): unknown {
  return sortedKeys(Object.fromEntries([...doc.share.keys()].sort().map((name) => [name, doc.getMap(name).toJSON()])));
}

function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (value && typeof value === "object" && !(value instanceof Uint8Array)) {
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys((value as Record<string, unknown>)[key])]));
  }
  return value;
}
