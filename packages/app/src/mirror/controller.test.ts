import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMirrorController, mirrorDelays, mirrorMaxWait, mirrorStallGrace, type MirrorControllerDeps } from "./controller";
import { MemoryFs } from "./testing/memoryFs";
import { freshWorkspace } from "./testing/workspace";
import { mapStorage } from "./testing/harness";

type Listener = () => void;

function setup(overrides: Partial<MirrorControllerDeps> = {}) {
  const fs = new MemoryFs();
  const store = freshWorkspace();
  const listeners: Record<string, Listener[]> = {};
  const on = (name: string, cb: Listener) => (listeners[name] ??= []).push(cb);
  const doc = { visibilityState: "visible" as DocumentVisibilityState, addEventListener: on };
  let onChange: Listener = () => undefined;
  const passes: number[] = [];
  const storage = overrides.storage ?? mapStorage();
  const warnings: string[] = [];
  const deps: MirrorControllerDeps = {
    loadFs: async () => fs,
    store,
    whenLoaded: async () => undefined,
    observeWorkspace: (cb) => (onChange = cb),
    storage,
    win: { addEventListener: on } as unknown as Window,
    doc: doc as unknown as Document,
    warn: (message) => warnings.push(message),
    onPass: () => passes.push(Date.now()),
    ...overrides,
  };
  const controller = createMirrorController(deps);
  const fire = (name: string) => listeners[name]?.forEach((cb) => cb());
  return { fs, store, controller, passes, warnings, doc, fire, change: () => onChange(), storageOf: () => storage };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("requests and their delays", () => {
  it.each([
    ["start-up", 300, (_: ReturnType<typeof setup>) => undefined],
    ["a workspace change", 800, (s: ReturnType<typeof setup>) => s.change()],
    ["the window's focus", 200, (s: ReturnType<typeof setup>) => s.fire("focus")],
    ["the page becoming visible", 200, (s: ReturnType<typeof setup>) => s.fire("visibilitychange")],
    ["a watcher event", 400, (s: ReturnType<typeof setup>) => s.fs.outside.write("TolvarNotes/x.md", "x")],
    ["syncMirrorNow", 0, (s: ReturnType<typeof setup>) => s.controller.syncNow()],
  ])("%s runs a pass after %i ms", async (_, delay, request) => {
    const s = setup();
    s.controller.start();
    await vi.advanceTimersByTimeAsync(0); // the watcher is set up in the background
    request(s);
    if (delay > 0) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(s.passes).toEqual([]);
    }
    await vi.advanceTimersByTimeAsync(1);
    expect(s.passes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(5000);
    // one timer: the start-up request was replaced; the pass's own write (the root's marker) brings one
    // quiet pass through the watcher, and that one ends the chain
    expect(s.passes).toEqual([delay, delay + 400]);
  });

  it("a hidden page asks for nothing; the last request decides, even a later one", async () => {
    const s = setup();
    s.controller.start();
    s.doc.visibilityState = "hidden";
    s.fire("visibilitychange");
    s.controller.syncNow();
    s.fire("focus");
    await vi.advanceTimersByTimeAsync(199);
    expect(s.passes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.passes).toEqual([200]);
  });

  it("typing keeps postponing the pass until 800 ms after the last change", async () => {
    const s = setup();
    for (let i = 0; i < 5; i++) {
      s.controller.schedule();
      await vi.advanceTimersByTimeAsync(500);
    }
    await vi.advanceTimersByTimeAsync(300);
    expect(s.passes).toEqual([2800]);
  });
});

describe("passes", () => {
  it("never overlap: requests during a pass make exactly one more, 400 ms after it ends", async () => {
    let release!: () => void;
    const gate = new Promise<void>((ok) => (release = ok));
    let calls = 0;
    const s = setup({ whenLoaded: () => (++calls === 1 ? gate : Promise.resolve()) });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.controller.isRunning()).toBe(true);
    for (let i = 0; i < 3; i++) {
      s.controller.syncNow();
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1000); // still held
    release();
    await vi.advanceTimersByTimeAsync(0);
    const ended = Date.now();
    expect(s.passes).toEqual([ended]);
    await vi.advanceTimersByTimeAsync(399);
    expect(s.passes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.passes).toEqual([ended, ended + 400]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(s.passes).toHaveLength(2);
  });

  it("wait for the workspace to finish loading before touching the disk", async () => {
    let loaded!: () => void;
    const s = setup({ whenLoaded: () => new Promise<void>((ok) => (loaded = ok)) });
    s.store.createNote({ title: "Chargée", content: "c" });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(2000);
    expect(s.fs.totalCalls()).toBe(0);
    loaded();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.fs.read("TolvarNotes/Chargée.md")).toBe("c");
  });

  it("after a failed load the records are not trusted: files are brought back, none removed", async () => {
    const first = setup();
    first.store.createNote({ title: "Gardée", content: "g" });
    first.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(first.fs.read("TolvarNotes/Gardée.md")).toBe("g");
    // next session: same disk and records, but the workspace database could not be read
    const storage = first.storageOf();
    const s = setup({ loadFs: async () => first.fs, storage, whenLoaded: async () => false });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(first.fs.read("TolvarNotes/Gardée.md")).toBe("g");
    expect(s.store.listNotes().map((n) => [n.title, n.archived, s.store.getNoteContent(n.id)])).toEqual([["Gardée", false, "g"]]);
  });

  it("a failing pass is logged, saves nothing and the next request still runs", async () => {
    let fail = true;
    const s = setup({ loadFs: async () => { if (fail) throw new Error("no module"); return new MemoryFs(); } });
    s.controller.start();
    await vi.advanceTimersByTimeAsync(300);
    expect(s.warnings).toEqual(["Miroir Markdown : surveillance en direct indisponible", "Miroir Markdown : synchro impossible"]);
    fail = false;
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.passes).toHaveLength(1);
  });

  it("a root folder replaced outside is watched again", async () => {
    const s = setup();
    s.controller.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.fs.calls.watch).toBe(1);
    s.fs.outside.remove("TolvarNotes");
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.fs.calls.watch).toBe(2);
    s.fs.outside.write("TolvarNotes/Nouvelle.md", "n");
    await vi.advanceTimersByTimeAsync(400);
    expect(s.store.listNotes().map((n) => n.title)).toEqual(["Nouvelle"]);
  });

  it("start installs its listeners and watch once", async () => {
    const s = setup();
    s.controller.start();
    s.controller.start();
    await vi.advanceTimersByTimeAsync(300);
    expect(s.fs.calls.watch).toBe(1);
    s.fire("focus");
    await vi.advanceTimersByTimeAsync(200);
    expect(s.passes).toHaveLength(2);
  });
});

describe("a burst of requests", () => {
  it("moves one armed timer instead of setting one per request, and the last request still decides", async () => {
    const s = setup();
    const setTimer = vi.spyOn(globalThis, "setTimeout");
    const clearTimer = vi.spyOn(globalThis, "clearTimeout");
    // What a folder watch asks while 100,000 files land: a hundred requests every 20 ms for 2 s.
    for (let t = 0; t < 2000; t += 20) {
      for (let i = 0; i < 100; i++) s.controller.schedule(mirrorDelays.watcher);
      await vi.advanceTimersByTimeAsync(20);
    }
    const timerCalls = setTimer.mock.calls.length + clearTimer.mock.calls.length;
    await vi.advanceTimersByTimeAsync(mirrorMaxWait);
    expect(s.passes[0]).toBe(1980 + mirrorDelays.watcher);
    expect(timerCalls).toBeLessThan(100);
  });
});

describe("the longest wait", () => {
  it("steady requests postpone a pass no later than mirrorMaxWait after the first one it serves", async () => {
    const s = setup();
    // a change every 500 ms for 10 s: each alone would push the pass 800 ms further
    for (let t = 0; t < 10_000; t += 500) {
      s.controller.schedule();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(s.passes.length).toBeGreaterThanOrEqual(3);
    expect(s.passes[0]).toBe(mirrorMaxWait);
    // each later pass serves the first request made after the one before it started
    for (let i = 1; i < s.passes.length; i++) expect(s.passes[i] - s.passes[i - 1]).toBeLessThanOrEqual(mirrorMaxWait + 500);
  });

  it("requests made during a long pass are served as soon as it ends once they have waited that long", async () => {
    let release!: () => void;
    let calls = 0;
    const s = setup({ whenLoaded: () => (++calls === 1 ? new Promise<void>((ok) => (release = ok)) : Promise.resolve()) });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    s.controller.schedule();
    await vi.advanceTimersByTimeAsync(mirrorMaxWait + 1000);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.passes).toEqual([mirrorMaxWait + 1000, mirrorMaxWait + 1000]);
  });
});

describe("what the user is told", () => {
  function told() {
    const got: { text: string; holding: string[] }[] = [];
    return { got, notify: (fresh: { text: string }[], holding: ReadonlySet<string>) => fresh.forEach((n) => got.push({ text: n.text, holding: [...holding] })) };
  }

  it("a note without a file and a file that isn't text are told once, again only if they come back", async () => {
    const t = told();
    const s = setup({ notify: t.notify });
    s.store.createNote({ title: "Plan", content: "a" });
    s.store.createNote({ title: "Plan", content: "b" });
    s.fs.outside.writeBytes("TolvarNotes/Latin.md", new Uint8Array([0xc9, 0x74, 0xe9]));
    for (let i = 0; i < 3; i++) {
      s.controller.syncNow();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(t.got.map((g) => g.text)).toEqual([
      "La note « Plan » n'a pas de fichier dans Documents/TolvarNotes : la note « Plan » porte déjà le nom « Plan.md ». Renommez l'une des deux.",
      expect.stringMatching(/^Le fichier « Latin\.md » de Documents\/TolvarNotes n'est pas repris dans les notes : .*UTF-8/),
    ]);
    const second = s.store.listNotes().find((n) => s.store.getNoteContent(n.id) === "b")!;
    s.store.updateNote(second.id, { title: "Plan 2" });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.got).toHaveLength(2);
    s.store.updateNote(second.id, { title: "Plan" });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.got).toHaveLength(3);
    expect(t.got[2].text).toMatch(/^La note « Plan » n'a pas de fichier/);
  });

  it("a failing pass is told once, in French, until a pass completes", async () => {
    const t = told();
    const s = setup({ notify: t.notify });
    const unlistable = () => s.fs.fail("readDir", "TolvarNotes", "Lecture impossible du dossier « TolvarNotes » : permission refusée");
    unlistable();
    for (let i = 0; i < 3; i++) {
      s.controller.syncNow();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(t.got).toEqual([
      {
        text: "La synchronisation du dossier Markdown (Documents/TolvarNotes) a échoué : Lecture impossible du dossier « TolvarNotes » : permission refusée. Elle sera retentée.",
        holding: ["failed-pass"],
      },
    ]);
    s.fs.clearFailures();
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    unlistable();
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.got).toHaveLength(2);
  });
});

describe("a file changed while the pass acted", () => {
  it("is read by a pass that follows, even when the watch missed the save", async () => {
    const s = setup();
    const id = s.store.createNote({ title: "Plan", content: "v1" });
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    s.store.setNoteContent(id, "v2 de l'application");
    s.fs.beforeCall = (op, path) => {
      if (op === "writeTextFiles" && path === "TolvarNotes/Plan.md") s.fs.outside.unannounced(() => s.fs.outside.write(path, "v2 d'ailleurs"));
    };
    s.controller.syncNow();
    await vi.advanceTimersByTimeAsync(0);
    s.fs.beforeCall = null;
    expect(s.store.getNoteContent(id)).toBe("v2 de l'application");
    await vi.advanceTimersByTimeAsync(mirrorDelays.rerun);
    expect(s.store.getNoteContent(id)).toBe("v2 d'ailleurs");
  });
});

describe("the host's crash leftovers", () => {
  it.each([
    ["a host that sweeps", false, []],
    ["a host that cannot sweep yet: a warning, and the passes go on", true, ["Miroir Markdown : nettoyage des fichiers cachés impossible"]],
  ])("%s: swept before the first pass and after a failed one, not on every pass", async (_, sweepFails, warned) => {
    const s = setup();
    if (sweepFails) s.fs.fail("sweepLeftovers", "TolvarNotes", "unknown command: sweep_leftovers");
    s.store.createNote({ title: "Plan", content: "p" });
    s.fs.outside.write("TolvarNotes/.Plan.md.tolvar-tmp-0123abcd", "à moitié");
    const pass = async () => {
      s.controller.syncNow();
      await vi.advanceTimersByTimeAsync(0);
    };
    await pass();
    await pass();
    expect(s.fs.calls.sweepLeftovers).toBe(1);
    expect(s.fs.has("TolvarNotes/.Plan.md.tolvar-tmp-0123abcd")).toBe(sweepFails);
    expect(s.fs.read("TolvarNotes/Plan.md")).toBe("p");
    s.fs.fail("readDir", "TolvarNotes", "I/O error", 1);
    await pass();
    await pass();
    await pass();
    expect(s.fs.calls.sweepLeftovers).toBe(2);
    expect(s.warnings.filter((w) => w !== "Miroir Markdown : synchro impossible")).toEqual([...warned, ...warned]);
  });
});

describe("a pass comes within the longest wait, whatever follows", () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  /** Every timer of the page fires this much late, as on a page busy with other work. */
  function lagTimers(lag: number) {
    const onTime = globalThis.setTimeout;
    vi.spyOn(globalThis, "setTimeout").mockImplementation(((run: () => void, ms?: number) => onTime(run, (ms ?? 0) + lag)) as typeof setTimeout);
  }

  it.each([
    ["timers that fire 100 ms late", 100, 0],
    ["the wall clock stepping an hour forward", 0, 3_600_000],
    ["the wall clock stepping an hour back", 0, -3_600_000],
  ])("%s, under a request every 300 ms", async (_, lag, step) => {
    const starts: number[] = [];
    const t = { got: [] as string[] };
    const s = setup({ onPass: (_report, startedAt) => starts.push(startedAt), notify: (fresh) => fresh.forEach((n) => t.got.push(n.key)) });
    if (lag > 0) lagTimers(lag);
    const first = performance.now();
    // 20 s of typing (or a program appending to a file the watch reports) with no pause long enough to pass
    for (let i = 0; i * 300 < 20_000; i++) {
      s.controller.schedule(i % 2 ? mirrorDelays.change : mirrorDelays.watcher);
      if (i === 3 && step !== 0) vi.setSystemTime(Date.now() + step);
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(starts.length).toBeGreaterThanOrEqual(4);
    expect(starts[0] - first).toBeLessThanOrEqual(mirrorMaxWait + lag);
    // each later pass serves the first request made after the one before started
    for (let i = 1; i < starts.length; i++) expect(starts[i] - starts[i - 1]).toBeLessThanOrEqual(mirrorMaxWait + 300 + 2 * lag);
    const lastRequest = performance.now() - 300;
    await vi.advanceTimersByTimeAsync(mirrorMaxWait + 2 * lag);
    expect(starts.at(-1)).toBeGreaterThan(lastRequest);
    expect(t.got).not.toContain("stalled");
  });
});

describe("changes that wait past the longest wait are told", () => {
  function told() {
    const got: { key: string; text: string }[] = [];
    let holding: string[] = [];
    return {
      got,
      holding: () => holding,
      notify: (fresh: { key: string; text: string }[], now: ReadonlySet<string>) => {
        got.push(...fresh);
        holding = [...now];
      },
    };
  }
  const stalled = /^Le dossier Markdown \(Documents\/TolvarNotes\) n'est plus synchronisé depuis \d\d:\d\d:\d\d : /;

  it.each([
    [
      "a workspace that doesn't finish loading",
      "l'espace de travail n'a pas fini de se charger",
      (hold: Promise<void>) => ({ whenLoaded: () => hold }),
    ],
    [
      "a pass held by a call that doesn't answer",
      "une synchronisation en cours n'est pas terminée",
      (hold: Promise<void>) => {
        class HeldFs extends MemoryFs {
          override async readDir(path: string) {
            await hold;
            return super.readDir(path);
          }
        }
        const fs = new HeldFs();
        return { loadFs: async () => fs };
      },
    ],
    [
      "passes that keep failing",
      "la dernière synchronisation a échoué (module absent)",
      (hold: Promise<void>) => {
        let held = true;
        void hold.then(() => (held = false));
        return { loadFs: async () => { if (held) throw new Error("module absent"); return new MemoryFs(); } };
      },
    ],
  ])("%s: in French, once, until a pass completes", async (_, why, holdWith) => {
    const t = told();
    let release!: () => void;
    const hold = new Promise<void>((ok) => (release = ok));
    const s = setup({ notify: t.notify, ...holdWith(hold) });
    for (let i = 0; i * 500 < mirrorMaxWait + mirrorStallGrace - 500; i++) {
      s.controller.schedule();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(t.got.filter((n) => n.key === "stalled")).toEqual([]);
    for (let i = 0; i < 10; i++) {
      s.controller.schedule();
      await vi.advanceTimersByTimeAsync(500);
    }
    const stalls = t.got.filter((n) => n.key === "stalled");
    expect(stalls).toHaveLength(1);
    expect(stalls[0].text).toMatch(stalled);
    expect(stalls[0].text).toContain(` : ${why}.`);
    expect(t.holding()).toContain("stalled");
    release();
    await vi.advanceTimersByTimeAsync(mirrorMaxWait);
    expect(s.passes.length).toBeGreaterThan(0);
    expect(t.holding()).not.toContain("stalled");
  });

  it("a pass that never starts is told too, and quiet passes tell nothing", async () => {
    const t = told();
    const s = setup({ notify: t.notify });
    s.controller.schedule();
    await vi.advanceTimersByTimeAsync(mirrorMaxWait * 5);
    expect(s.passes).toHaveLength(1);
    expect(t.got).toEqual([]);
    // the pass timer's callback is lost: the request waits with no pass under way
    const onTime = globalThis.setTimeout;
    const lost = vi.spyOn(globalThis, "setTimeout").mockImplementation(((run: () => void, ms?: number) =>
      ms === mirrorDelays.change ? onTime(() => undefined, ms) : onTime(run, ms)) as typeof setTimeout);
    s.controller.schedule();
    await vi.advanceTimersByTimeAsync(mirrorMaxWait + mirrorStallGrace + 100);
    lost.mockRestore();
    expect(s.passes).toHaveLength(1);
    expect(t.got.map((n) => n.text)).toEqual([expect.stringMatching(/ : aucune synchronisation n'a démarré\./)]);
  });
});

describe("before the window goes", () => {
  it.each([
    ["with no pass under way", false],
    ["during a pass under way", true],
  ])("the app's last edits reach their files, %s", async (_, long) => {
    let release = () => undefined as void;
    let hold = long ? new Promise<void>((ok) => (release = ok)) : null;
    class HeldOnceFs extends MemoryFs {
      override async readDir(path: string) {
        const held = path === "TolvarNotes" ? hold : null;
        if (held) {
          hold = null;
          await held;
        }
        return super.readDir(path);
      }
    }
    const fs = new HeldOnceFs();
    const s = setup({ loadFs: async () => fs });
    if (long) {
      s.controller.syncNow();
      await vi.advanceTimersByTimeAsync(0);
      expect(s.controller.isRunning()).toBe(true);
    }
    const id = s.store.createNote({ title: "Dernière", content: "écrite juste avant de quitter" });
    let written = false;
    const out = s.controller.writeOutNow(60_000).then(() => (written = fs.read("TolvarNotes/Dernière.md") === "écrite juste avant de quitter"));
    await vi.advanceTimersByTimeAsync(500);
    if (long) {
      expect(written).toBe(false);
      release();
    }
    await vi.advanceTimersByTimeAsync(1000);
    expect(written).toBe(true);
    await out;
    expect(s.store.getNoteContent(id)).toBe("écrite juste avant de quitter");
  });

  it("waits no longer than its limit when no pass can end", async () => {
    const s = setup({ whenLoaded: () => new Promise(() => undefined) });
    let settled = false;
    void s.controller.writeOutNow(4000).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(3999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });
});
