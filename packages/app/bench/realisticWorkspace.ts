// A deterministic workspace shaped like real documentation folders: note sizes long-tailed (p10 ~0.5 KB,
// p50 ~3.6 KB, p90 ~21 KB, a few notes near 850 KB), front matter with lists, nested maps, dates and quoted
// values, headings, lists, tables, code blocks in several languages, links and wiki links, accents and CJK,
// and a vocabulary of tens of thousands of words drawn by Zipf's law beside identifiers, URLs and versions.
// The vocabulary matters: it is what the word index pays for, and uniform notes of a few words hide it.
import { seededRandom } from "../src/testing/seededRandom";

export interface RealisticNote {
  id: string;
  title: string;
  /** folder names from the root, [] for a note at the root */
  folderPath: string[];
  archived: boolean;
  updatedAt: number;
  text: string;
}

export interface RealisticOptions {
  seed?: number;
  /** distinct prose words; identifiers, URLs and versions come on top */
  vocabulary?: number;
}

const syllables = [
  "ma", "ri", "to", "lé", "pon", "ca", "de", "vi", "su", "ra", "mon", "tre", "gé", "no", "li", "bar", "ès", "qui",
  "fo", "cha", "ko", "zu", "ün", "ßa", "ñe", "ço", "ør", "sta", "pri", "vel",
];
const cjk = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴切".split("");
const languages = ["js", "ts", "python", "bash", "json", "yaml", "go", "rust", "css", "html", "sql", "toml", "mermaid", ""];
const snippets: Record<string, string[]> = {
  js: ["const total = items.reduce((a, b) => a + b.price, 0);", "export function render(node) {", "  return node.children.map(render).join(\"\");", "}"],
  ts: ["interface Options { retries: number; timeoutMs?: number }", "export async function load(url: string): Promise<Response> {", "  return fetch(url, { cache: \"no-store\" });", "}"],
  python: ["def parse(path: str) -> dict:", "    with open(path, encoding=\"utf-8\") as f:", "        return yaml.safe_load(f)", ""],
  bash: ["set -euo pipefail", "npm ci --no-audit", "hugo server --buildDrafts --port 1313", "echo \"done: $?\""],
  json: ["{", "  \"name\": \"docs-site\",", "  \"version\": \"2.4.1\",", "  \"private\": true", "}"],
  yaml: ["baseURL: https://example.org/", "params:", "  search: true", "  languages: [fr, en, ja]"],
  go: ["func main() {", "\tcfg := config.Load(os.Args[1:])", "\tlog.Fatal(http.ListenAndServe(cfg.Addr, nil))", "}"],
  rust: ["fn main() -> Result<(), Box<dyn Error>> {", "    let cfg = Config::from_env()?;", "    Ok(())", "}"],
  css: [".content > table { border-collapse: collapse; }", "@media (max-width: 768px) {", "  .sidebar { display: none; }", "}"],
  html: ["<div class=\"notice\">", "  <p>{{ .Title }}</p>", "</div>"],
  sql: ["SELECT id, title FROM pages", "WHERE draft = false", "ORDER BY weight, date DESC;"],
  toml: ["[markup.goldmark.renderer]", "unsafe = true", "[params]", "version = \"0.118.2\""],
  mermaid: ["graph TD", "  A[Client] --> B{Cache?}", "  B -->|oui| C[Réponse]", "  B -->|non| D[Serveur]"],
  "": ["$ make build", "Building 412 pages in 1.8 s", "Total in 2143 ms"],
};

interface Draw {
  rand: () => number;
  word: () => string;
  ident: () => string;
  pick: <T>(xs: readonly T[]) => T;
  int: (lo: number, hi: number) => number;
}

function makeDraw(seed: number, vocabularySize: number): Draw {
  const rand = seededRandom(seed);
  const int = (lo: number, hi: number) => lo + Math.floor(rand() * (hi - lo + 1));
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const vocabulary = Array.from({ length: vocabularySize }, (_, rank) => {
    if (rank % 40 === 39) return Array.from({ length: int(2, 4) }, () => pick(cjk)).join("");
    let w = "";
    // Frequent words are short, rare ones long, as in prose.
    for (let n = Math.min(4, Math.floor(Math.log10(rank + 2))); n >= 0; n--) w += pick(syllables);
    return w;
  });
  // Zipf: the word of rank r is drawn with a probability close to 1/r.
  const word = () => vocabulary[Math.floor(Math.exp(rand() * Math.log(vocabulary.length))) - 1];
  const ident = () => {
    const a = word().normalize("NFD").replace(/[^a-z]/g, "") || "x";
    const b = word().normalize("NFD").replace(/[^a-z]/g, "") || "y";
    return pick([`${a}_${b}`, `${a}${b[0].toUpperCase()}${b.slice(1)}`, `${a}.${b}()`, `--${a}-${b}`, `${a}/${b}.md`]);
  };
  return { rand, word, ident, pick, int };
}

/** Bytes of the note, by a log-normal fitted to real documentation (median 3.6 KB, p90 21 KB). */
function drawSize(d: Draw): number {
  const u1 = Math.max(d.rand(), 1e-12);
  const z = Math.sqrt(-2 * Math.log(u1)) * Math.cos(2 * Math.PI * d.rand());
  return Math.min(780_000, Math.max(120, Math.round(2700 * Math.exp(1.45 * z))));
}

const sentence = (d: Draw, n: number) => Array.from({ length: n }, d.word).join(" ");

function frontMatter(d: Draw, title: string, tags: string[]): string {
  const lines = ["---", `title: "${title.replace(/"/g, "'")}"`];
  const day = `20${d.int(19, 26)}-${String(d.int(1, 12)).padStart(2, "0")}-${String(d.int(1, 28)).padStart(2, "0")}`;
  lines.push(`date: ${day}`);
  if (d.rand() < 0.7) lines.push("tags:", ...Array.from({ length: d.int(1, 4) }, () => `  - ${d.pick(tags)}`));
  if (d.rand() < 0.5) lines.push(`weight: ${d.int(1, 200)}`);
  if (d.rand() < 0.4) lines.push(`description: '${sentence(d, d.int(6, 14))}'`);
  if (d.rand() < 0.3) lines.push("menu:", "  docs:", `    parent: "${d.word()}"`, `    weight: ${d.int(1, 50)}`);
  if (d.rand() < 0.2) lines.push(`aliases: [/${d.word()}/, /docs/${d.word()}/]`);
  if (d.rand() < 0.15) lines.push(`draft: ${d.rand() < 0.3}`);
  lines.push("---", "");
  return lines.join("\n");
}

function codeBlock(d: Draw): string {
  const lang = d.pick(languages);
  const body = Array.from({ length: d.int(1, 3) }, () => snippets[lang]).flat();
  if (d.rand() < 0.5) body.splice(1, 0, `${lang === "python" || lang === "bash" || lang === "yaml" ? "#" : "//"} ${d.ident()} ${d.word()}`);
  return "```" + lang + "\n" + body.join("\n") + "\n```";
}

function table(d: Draw): string {
  const cols = d.int(2, 6);
  const row = (f: () => string) => "| " + Array.from({ length: cols }, f).join(" | ") + " |";
  const rows = Array.from({ length: d.int(2, 12) }, () => row(() => (d.rand() < 0.3 ? `\`${d.ident()}\`` : sentence(d, d.int(1, 3)))));
  return [row(() => d.word()), row(() => "---"), ...rows].join("\n");
}

function paragraph(d: Draw, titles: string[]): string {
  const bits: string[] = [];
  for (let i = d.int(2, 6); i > 0; i--) {
    const r = d.rand();
    bits.push(sentence(d, d.int(5, 18)));
    if (r < 0.15) bits.push(`\`${d.ident()}\``);
    else if (r < 0.25) bits.push(`[${sentence(d, 2)}](https://${d.word()}.example.org/docs/${d.word()}/v${d.int(0, 9)}.${d.int(0, 40)}.${d.int(0, 9)})`);
    else if (r < 0.32 && titles.length) bits.push(`[[${d.pick(titles)}]]`);
    else if (r < 0.38) bits.push(`**${d.word()}**`);
    else if (r < 0.42) bits.push(`[${d.word()}][]`);
  }
  return bits.join(" ") + ".";
}

function block(d: Draw, titles: string[]): string {
  const r = d.rand();
  if (r < 0.1) return `## ${sentence(d, d.int(1, 4))}`;
  if (r < 0.14) return `### ${sentence(d, d.int(1, 4))}`;
  if (r < 0.26) return Array.from({ length: d.int(2, 7) }, () => `${d.rand() < 0.2 ? "  " : ""}- ${d.rand() < 0.15 ? "[ ] " : ""}${paragraph(d, titles)}`).join("\n");
  if (r < 0.31) return Array.from({ length: d.int(2, 5) }, (_, i) => `${i + 1}. ${sentence(d, d.int(4, 12))}`).join("\n");
  if (r < 0.45) return codeBlock(d);
  if (r < 0.47) return table(d);
  if (r < 0.5) return `> ${paragraph(d, titles)}`;
  return paragraph(d, titles);
}

function noteText(d: Draw, title: string, tags: string[], titles: string[], huge: boolean): string {
  const target = huge ? d.int(560_000, 780_000) : drawSize(d);
  const parts = [d.rand() < 0.95 ? frontMatter(d, title, tags) : "", `# ${title}`, ""];
  let size = parts.join("\n").length;
  while (size < target) {
    const b = block(d, titles);
    parts.push(b, "");
    size += b.length + 1;
  }
  return parts.join("\n");
}

/**
 * `count` notes in a few dozen folders (some nested), titles unique, links pointing at earlier titles.
 * The same seed and options always give the same workspace.
 */
export function makeRealisticWorkspace(count: number, options: RealisticOptions = {}): RealisticNote[] {
  const d = makeDraw(options.seed ?? 11, options.vocabulary ?? 60_000);
  const tags = Array.from({ length: 150 }, (_, i) => (i % 4 === 0 ? `${d.word()}/${d.word()}` : d.word()));
  const folders: string[][] = [[]];
  for (let i = 0; i < Math.max(3, Math.round(count / 60)); i++) {
    const parent = d.rand() < 0.3 ? d.pick(folders) : [];
    folders.push([...parent, `${sentence(d, d.int(1, 2))} ${i}`]);
  }
  const titles: string[] = [];
  const notes: RealisticNote[] = [];
  for (let i = 0; i < count; i++) {
    const title = `${sentence(d, d.int(1, 4))} ${i}`;
    notes.push({
      id: `note-${i}`,
      title,
      folderPath: d.pick(folders),
      archived: d.rand() < 0.03,
      updatedAt: 1_700_000_000_000 + i * 1000,
      // Real folders hold a few very large pages (changelogs, generated references).
      text: noteText(d, title, tags, titles, i % 1500 === 700),
    });
    titles.push(title);
  }
  return notes;
}

export interface WorkspaceStats {
  notes: number;
  bytes: number;
  p10: number;
  p50: number;
  p90: number;
  p99: number;
  max: number;
}

/** Markdown bytes (UTF-8) of the notes and the spread of their sizes. */
export function workspaceStats(notes: readonly RealisticNote[]): WorkspaceStats {
  const encoder = new TextEncoder();
  const sizes = notes.map((n) => encoder.encode(n.text).length).sort((a, b) => a - b);
  const at = (q: number) => sizes[Math.min(sizes.length - 1, Math.floor(q * sizes.length))] ?? 0;
  return {
    notes: sizes.length,
    bytes: sizes.reduce((a, b) => a + b, 0),
    p10: at(0.1),
    p50: at(0.5),
    p90: at(0.9),
    p99: at(0.99),
    max: sizes[sizes.length - 1] ?? 0,
  };
}
