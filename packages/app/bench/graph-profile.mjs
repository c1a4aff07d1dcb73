// Where the long frames of an open large graph go: a Chromium trace of one bench run (GRAPH_PROFILE_NOTES,
// 10,000 by default; GRAPH_PROFILE_REALISTIC=1 for a generated realistic workspace), printed as each main-thread task over GRAPH_PROFILE_MS (50 by default) with the
// time of the work inside it, by kind (script, style, layout, paint…) and for scripts by function.
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { startBenchPage } from "./bench-page.mjs";

const n = Number(process.env.GRAPH_PROFILE_NOTES ?? 10000);
const longMs = Number(process.env.GRAPH_PROFILE_MS ?? 50);
const realistic = process.env.GRAPH_PROFILE_REALISTIC === "1";
const { url, browser, close } = await startBenchPage("bench/graph.html");
try {
  // The first load has the dev server transform every module: on a loaded machine it outlasts a default wait.
  const warm = await browser.newPage();
  await warm.goto(url, { timeout: 300_000 });
  await warm.waitForFunction(() => window.ready === true, null, { timeout: 300_000 });
  await warm.close();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url, { timeout: 300_000 });
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  await browser.startTracing(page, {
    categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "toplevel", "v8", "blink.user_timing"],
  });
  const figures = await page.evaluate(([count, r]) => window.bench.run(count, r), [n, realistic]);
  const trace = JSON.parse((await browser.stopTracing()).toString());
  if (process.env.GRAPH_PROFILE_OUT) writeFileSync(process.env.GRAPH_PROFILE_OUT, JSON.stringify(trace));
  console.log(JSON.stringify(figures));
  const events = trace.traceEvents ?? trace;
  const names = events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  // The page's main thread: the renderer thread with the most timeline work.
  const work = new Map();
  for (const e of events) {
    if (e.ph !== "X" || !names.some((t) => t.pid === e.pid && t.tid === e.tid)) continue;
    const key = `${e.pid}:${e.tid}`;
    work.set(key, (work.get(key) ?? 0) + (e.dur ?? 0));
  }
  const [main] = [...work].sort((a, b) => b[1] - a[1])[0];
  const onMain = events
    .filter((e) => `${e.pid}:${e.tid}` === main && (e.ph === "X" || e.ph === "I" || e.ph === "i"))
    .sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  const mark = onMain.find((e) => e.name === "graph-mount");
  const t0 = mark?.ts ?? onMain[0].ts;
  // Outermost tasks only: a task's runner and the task itself are both traced.
  const tasks = onMain
    .filter((e) => e.ph === "X" && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && e.dur > longMs * 1000)
    .filter((e, i, all) => !all.some((o) => o !== e && o.ts <= e.ts && o.ts + o.dur >= e.ts + e.dur && (o.ts < e.ts || o.dur > e.dur || all.indexOf(o) < i)));
  // What the machine's load does not inflate: the main thread's own CPU time up to the first drawing.
  const untilDrawn = t0 + figures.firstDrawMs * 1000;
  const allTasks = onMain.filter((e) => e.ph === "X" && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && e.ts >= t0 && e.ts < untilDrawn);
  const outer = allTasks.filter((e) => !allTasks.some((o) => o !== e && o.ts <= e.ts && o.ts + o.dur >= e.ts + e.dur && (o.ts < e.ts || o.dur > e.dur)));
  const cpu = outer.reduce((c, e) => c + (e.tdur ?? e.dur), 0) / 1000;
  console.log(`main thread from mounting to the first drawing: ${cpu.toFixed(0)} ms of CPU in ${figures.firstDrawMs.toFixed(0)} ms   load ${loadavg()[0].toFixed(2)}`);
  for (const task of tasks) {
    const end = task.ts + task.dur;
    const inside = onMain.filter((e) => e !== task && e.ph === "X" && e.ts >= task.ts && e.ts + (e.dur ?? 0) <= end);
    const byKind = new Map();
    const byFunction = new Map();
    for (const e of inside) {
      if (e.cat?.includes("devtools.timeline") && !e.cat.includes("disabled")) {
        byKind.set(e.name, (byKind.get(e.name) ?? 0) + e.dur / 1000);
      }
      if (e.name === "FunctionCall") {
        const d = e.args?.data ?? {};
        const key = `${d.functionName || "(anon)"} ${String(d.url ?? "").split("/").pop()}:${(d.lineNumber ?? 0) + 1}`;
        byFunction.set(key, (byFunction.get(key) ?? 0) + e.dur / 1000);
      }
    }
    console.log(`task at ${((task.ts - t0) / 1000).toFixed(0)} ms: ${(task.dur / 1000).toFixed(1)} ms`);
    const top = (m, k) => [...m].sort((a, b) => b[1] - a[1]).slice(0, k).map(([name, v]) => `${name} ${v.toFixed(0)}`).join(", ");
    console.log(`  ${top(byKind, 7)}`);
    if (byFunction.size) console.log(`  calls: ${top(byFunction, 3)}`);
  }
} finally {
  await close();
}
