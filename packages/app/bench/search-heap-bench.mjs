// The search index's memory in the program's own engine (JavaScriptCore's shell, `jsc`), where a browser's
// figures say nothing: ours as the search worker builds it, and plain MiniSearch's over the same notes as the
// same-run reference, at SEARCH_HEAP_SIZES generated realistic notes (1000,4000). Each build runs in a fresh
// engine process. Figures after a full collection: the live heap, the heap the engine holds (it does not give
// that back), and the process's anonymous memory; the peak of its resident memory during the build (what the
// engine's garbage raised it to, which it keeps); the time the build took and a typed query's (every prefix of a
// few words of the notes); then what each part of our index holds.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "rolldown";

const appDir = resolve(import.meta.dirname, "..");
const sizes = (process.env.SEARCH_HEAP_SIZES ?? "1000,4000").split(",").map(Number);
const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

const out = mkdtempSync(join(tmpdir(), "search-heap-"));
const probe = join(out, "probe.js");
await build({ input: join(appDir, "bench/search-heap-probe.ts"), output: { file: probe, format: "iife" }, logLevel: "silent" });

/** One build in a fresh engine: its checkpoints with live heap, held heap and anonymous memory, its term count and time. */
function run(mode, count) {
  return new Promise((ok, fail) => {
    const child = spawn("jsc", [probe, "--", mode, String(count)], { stdio: ["pipe", "pipe", "inherit"] });
    const points = [];
    let terms = 0;
    let buildMs = 0;
    let queries = null;
    let pending = "";
    child.on("error", fail);
    child.stdout.on("data", (chunk) => {
      pending += chunk;
      for (let nl = pending.indexOf("\n"); nl >= 0; nl = pending.indexOf("\n")) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        if (line.startsWith("TERMS ")) terms = Number(line.slice(6));
        if (line.startsWith("BUILD ")) buildMs = Number(line.slice(6));
        if (line.startsWith("QUERIES ")) {
          const [n, ms, hits] = line.slice(8).split(" ").map(Number);
          queries = { n, ms, hits };
        }
        if (!line.startsWith("CHECKPOINT ")) continue;
        const [label, live, held] = line.slice(11).split("\t");
        const anon = /^Anonymous:\s+(\d+) kB/m.exec(readFileSync(`/proc/${child.pid}/smaps_rollup`, "utf8"));
        const status = readFileSync(`/proc/${child.pid}/status`, "utf8");
        const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(status)[1]) * 1024;
        points.push({ label, live: Number(live), held: Number(held), anon: Number(anon[1]) * 1024, rss: kb("VmRSS"), peak: kb("VmHWM") });
        // From here the high-water mark is the build's own.
        if (label === "notes") writeFileSync(`/proc/${child.pid}/clear_refs`, "5");
        child.stdin.write("\n");
      }
    });
    child.on("exit", (code) => (code === 0 ? ok({ points, terms, buildMs, queries }) : fail(new Error(`jsc ended with ${code}`))));
  });
}

try {
  for (const count of sizes) {
    const ours = await run("ours", count);
    const mini = await run("minisearch", count);
    // Live: the index alone (the notes are dropped once it is built). Held and anonymous memory: their growth
    // past what generating the notes already took.
    const grown = (r) => {
      const [start, notes, built] = r.points;
      return { live: built.live - start.live, held: built.held - notes.held, anon: built.anon - notes.anon, peak: built.peak - notes.rss };
    };
    const a = grown(ours);
    const b = grown(mini);
    console.log(
      `${count} realistic notes, ${ours.terms} terms: built index live ${mb(a.live)}, held ${mb(a.held)}, anonymous memory +${mb(a.anon)}, ` +
        `peak resident +${mb(a.peak)}; plain MiniSearch over the same notes (${mini.terms} terms) live ${mb(b.live)}, held ${mb(b.held)}, ` +
        `+${mb(b.anon)}, peak +${mb(b.peak)}; ratios ${(a.live / b.live).toFixed(2)} / ${(a.held / b.held).toFixed(2)} / ` +
        `${(a.anon / b.anon).toFixed(2)} / ${(a.peak / b.peak).toFixed(2)}   load ${loadavg()[0].toFixed(2)}`,
    );
    const q = ours.queries;
    console.log(
      `  built in ${ours.buildMs} ms; plain MiniSearch ${mini.buildMs} ms, ratio ${(ours.buildMs / mini.buildMs).toFixed(2)}; ` +
        `${q.n} typed queries ${q.ms.toFixed(2)} ms each (${q.hits} rows); plain MiniSearch ${mini.queries.ms.toFixed(2)} ms, ` +
        `ratio ${(q.ms / mini.queries.ms).toFixed(2)}`,
    );
    const steps = ours.points.slice(2);
    const freed = steps.slice(1).map((p, i) => `${p.label.replace("without ", "")} ${mb(steps[i].live - p.live)}`);
    console.log(`  of our live heap: ${freed.join(", ")}, the rest (each note's terms for its removal, note entries) ${mb(steps.at(-1).live - ours.points[0].live)}`);
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
