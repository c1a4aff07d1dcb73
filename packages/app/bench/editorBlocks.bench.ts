// What the block handle and completion cost: the block model of a long note (computed on the first
// hover after a change), the slash source on each keystroke, the link list per "[[" and the tag
// list per request at workspace scale.
import { CompletionContext } from "@codemirror/autocomplete";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { computeBlocks } from "../src/editor/blockModel";
import { linkTagCompletionSource } from "../src/editor/linkTagCompletion";
import { slashCompletionSource } from "../src/editor/slashCommands";
import { contentsMap, createNote, createWorkspace, installWorkspace, notesMap, workspaceDoc } from "../src/store";
import { makeCorpus } from "./corpus";

installWorkspace(createWorkspace());

function median(runs: number, fn: () => void): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}
const fmt = (ms: number) => `${ms.toFixed(3)} ms`;

const corpus = makeCorpus(3000, 5);
function noteOf(bytes: number): string {
  let text = "";
  for (let i = 0; text.length < bytes; i++) text += corpus[i % corpus.length].text + "\n\n";
  return text.slice(0, bytes);
}

console.log("block model (computeBlocks, syntax tree already parsed)");
for (const size of [10_000, 100_000, 1_000_000]) {
  const state = EditorState.create({ doc: noteOf(size), extensions: markdown({ base: markdownLanguage }) });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  const parsed = state.update({}).state;
  const blocks = computeBlocks(parsed).length;
  console.log(`  ${(size / 1000).toFixed(0).padStart(5)} KB  ${fmt(median(9, () => computeBlocks(parsed)))}  (${blocks} blocks)`);
}

const line = "Une phrase déjà tapée puis /titre 1";
const slashState = EditorState.create({ doc: noteOf(1_000_000) + "\n" + line });
const pos = slashState.doc.length;
console.log("slash source per keystroke, end of a 1 MB note");
console.log(`  ${fmt(median(2001, () => slashCompletionSource(new CompletionContext(slashState, pos, false))))}`);

for (const count of [1_000, 10_000]) {
  workspaceDoc.transact(() => {
    notesMap.clear();
    contentsMap.clear();
  });
  for (let i = 0; i < count; i++) createNote({ title: corpus[i % corpus.length].title, content: corpus[i % corpus.length].text });
  const linkState = EditorState.create({ doc: "Voir [[" });
  const tagState = EditorState.create({ doc: "Sujet #" });
  console.log(`${count} notes`);
  console.log(`  link list per "[["    ${fmt(median(21, () => linkTagCompletionSource(new CompletionContext(linkState, 7, false))))}`);
  console.log(`  tag list per request  ${fmt(median(5, () => linkTagCompletionSource(new CompletionContext(tagState, 7, true))))}`);
}
