#!/bin/sh
# Search right after a restart, in the program users run (build/tolvar-notes, or $TOLVAR_RELEASE_BIN): a word
# typed into the sidebar's search box as soon as its note rows show. Workspaces of NOTES realistic notes
# (default 4000; a list such as NOTES=4000,8000 runs each), imported and stored at an untimed first start, and as
# the same run's reference a restart of the first-run workspace (its seeded notes only). Each is then started once
# more, untimed, until the search worker has stored its index ("tolvar:search-index-saved" on the page's
# timeline), as after any session long enough to store it. The word is one that
# about 45 of the generated notes hold. N restarts each (default 3), alternating; for each:
#   first right answer - from the rows shown to the first time the results show the answer they settle on
#                        (header and rows unchanged for 10 s); target <= 2 s at 4,000 notes;
#   shown before it    - every header text shown before that answer ("0 résultat" must never be one);
#   longest task       - the longest main-thread gap (a 4 ms timer's, less its delay) before the rows and in
#                        the 3 s after them; target <= 100 ms.
# With each restart: the stored document's record count at its start and end (records merged meanwhile), when the
# stored notes were in and the longest task ended, and the page's timeline entries (from the rows, in ms).
# SEARCH_BENCH_HOMES names a folder to keep the prepared workspaces in, and to take them from on a later run
# (prepared by an earlier build of the program: its stored form must still load).
# SEARCH_BENCH_RAW names a file to keep each restart's figures in (JSON lines).
# SEARCH_BENCH_PREPARE_S bounds each untimed start (900 s; an import of 50,000 notes takes longer).
# Timed inside the page by bench/startup/search_probe.js, run from load-finished by bench/startup/timing_hook.c.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/.."
root=$(pwd)
bin=${TOLVAR_RELEASE_BIN:-$root/build/tolvar-notes}
N=${N:-3}
NOTES=${NOTES:-4000}
[ -x "$bin" ] || { echo "programme introuvable : $bin (make build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
webkit=$(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2086
cc -O2 -shared -fPIC -o "$work/timing_hook.so" bench/startup/timing_hook.c $webkit -ldl

isolate=""
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then isolate="unshare --net"; fi

# prepare <HOME> <condition>: one untimed start that closes the window once the condition holds.
prepare() {
  HOME=$1 XDG_DATA_HOME=$1/.local/share XDG_CACHE_HOME=$1/.cache XDG_CONFIG_HOME=$1/.config \
    MESA_SHADER_CACHE_DISABLE=true STARTUP_PREPARE=$2 \
    timeout "${SEARCH_BENCH_PREPARE_S:-900}" $isolate env LD_PRELOAD="$work/timing_hook.so" "$bin" >"$1.log" 2>&1 ||
    { echo "workspace not prepared in $1:" >&2; tail -n 20 "$1.log" >&2; exit 1; }
}

# The word about 45 notes hold (the results are capped at 50): a word of 6 unaccented letters or more, the one whose
# count of notes is nearest 45, the first in alphabetical order among those.
first_size=${NOTES%%,*}
mkdir -p "$work/words"
sh bench/realistic-workspace.sh "$first_size" "$work/words" >/dev/null
word=$(node --input-type=module -e '
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
const files = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) => e.isDirectory() ? files(join(dir, e.name)) : e.name.endsWith(".md") ? [join(dir, e.name)] : []);
const notes = new Map();
for (const file of files(process.argv[1])) {
  for (const w of new Set(readFileSync(file, "utf8").toLowerCase().split(/[\n\r\p{Z}\p{P}]+/u).filter((w) => /^[a-zà-öø-ÿ]{6,}$/.test(w)))) notes.set(w, (notes.get(w) ?? 0) + 1);
}
const [best] = [...notes].sort(([a, m], [b, n]) => Math.abs(m - 45) - Math.abs(n - 45) || (a < b ? -1 : a > b ? 1 : 0));
console.log(best[0]);
' "$work/words")
rm -rf "$work/words"
[ -n "$word" ] || { echo "no word found in the generated notes" >&2; exit 1; }

homes=${SEARCH_BENCH_HOMES:-$work}
mkdir -p "$homes"
if [ ! -d "$homes/empty" ]; then
  mkdir -p "$homes/empty"
  prepare "$homes/empty" "Boolean(document.querySelector('.sidebar .tree-item.note'))"
fi
for n in $(echo "$NOTES" | tr ',' ' '); do
  [ ! -d "$homes/w$n" ] || continue
  mkdir -p "$homes/w$n"
  sh bench/realistic-workspace.sh "$n" "$homes/w$n/Documents/TolvarNotes" >/dev/null
  prepare "$homes/w$n" "Number(document.querySelector('.stat-tile.tone-accent .stat-tile-value')?.textContent) >= $n"
done
# The start that stores the search index (homes prepared by a build without one get it too).
for home in "$homes/empty" $(for n in $(echo "$NOTES" | tr ',' ' '); do echo "$homes/w$n"; done); do
  [ ! -e "$home/.search-index-stored" ] || continue
  prepare "$home" "performance.getEntriesByName('tolvar:search-index-saved').length > 0"
  : > "$home/.search-index-stored"
done

# run <prepared HOME>: one restart from a fresh copy; appends the probe's JSON line to stdout.
run() {
  home=$(mktemp -d "$work/run.XXXX")
  cp -a "$1/." "$home/"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    MESA_SHADER_CACHE_DISABLE=true STARTUP_TIMES=$home/times STARTUP_PROBE=$root/bench/startup/search_probe.js \
    STARTUP_PROBE_ARGS="{\"word\":\"$word\",\"settleMs\":10000,\"maxMs\":120000}" \
    timeout 300 $isolate env LD_PRELOAD="$work/timing_hook.so" "$bin" >"$home/log" 2>&1 || true
  line=$(sed -n 's/^probe //p' "$home/times" 2>/dev/null || true)
  rm -rf "$home"
  [ -n "$line" ] || { echo "no probe answer from a restart of $1" >&2; return 1; }
  echo "$line"
}

for n in 0 $(echo "$NOTES" | tr ',' ' '); do : > "$work/r$n"; done
i=0
while [ $i -lt "$N" ]; do
  run "$homes/empty" >> "$work/r0"
  for n in $(echo "$NOTES" | tr ',' ' '); do run "$homes/w$n" >> "$work/r$n"; done
  i=$((i + 1))
done

echo "search typed as the rows show after a restart, build $(basename "$bin"), word \"$word\", median of $N; load average $(cut -d' ' -f1-3 /proc/loadavg)"
files=""
if [ -n "${SEARCH_BENCH_RAW:-}" ]; then cat "$work"/r* > "$SEARCH_BENCH_RAW"; fi
for n in 0 $(echo "$NOTES" | tr ',' ' '); do files="$files $work/r$n"; done
# shellcheck disable=SC2086
node --input-type=module -e '
import { readFileSync } from "node:fs";
const [sizes, ...files] = process.argv.slice(1);
const median = (xs) => { const s = xs.filter((x) => x !== null).sort((a, b) => a - b); return s.length ? s[(s.length - 1) >> 1] : null; };
const ms = (x) => (x === null ? "never" : `${Math.round(x)} ms`);
const runs = files.map((f) => readFileSync(f, "utf8").trim().split("\n").map((l) => JSON.parse(l)));
const figures = runs.map((r) => ({
  right: median(r.map((x) => x.rightAt)), before: median(r.map((x) => x.beforeRowsMs)), after: median(r.map((x) => x.after3sMs)),
  never: r.filter((x) => x.rightAt === null).length, zero: r.filter((x) => x.before.some((b) => /^0 résultat/.test(b))).length, r,
}));
const empty = figures[0];
sizes.split(",").forEach((label, k) => {
  const f = figures[k];
  const name = k === 0 ? "first-run workspace (reference)" : `${label} realistic notes`;
  console.log(`${name}: first right answer ${ms(f.right)} after the rows` +
    (k === 0 ? "" : `, reference ${ms(empty.right)}, ratio ${f.right && empty.right ? (f.right / empty.right).toFixed(1) : "-"} (target <= 2000 ms)`) +
    `; settled on "${f.r.at(-1).settled}"; never answered in ${f.never} of ${f.r.length}; "0 résultat" shown before it in ${f.zero} of ${f.r.length}`);
  for (const x of f.r) {
    console.log(`    shown before: ${x.before.length ? x.before.join(", ") : "nothing"}; stored document records ${x.records.join(" -> ")}` +
      `, stored notes in at ${ms(x.loadedAt)}, longest task ending at ${ms(x.longestEndsAt)}, timeline ${JSON.stringify(x.timeline)}`);
  }
  console.log(`    longest main-thread task: before the rows ${ms(f.before)}, in the 3 s after them ${ms(f.after)} (target <= 100 ms)` +
    (k === 0 ? "" : `; reference ${ms(empty.before)} and ${ms(empty.after)}`));
});
' "0,$NOTES" $files
