import { expect, test } from "vitest";
import { highlightShell } from "./shellHighlight";

const s = (kind: string, text: string) => `<span class="hljs-${kind}">${text}</span>`;

test.each([
  ["comment line, leading space kept", "  # note <x>", s("comment", "  # note &lt;x&gt;")],
  ["command, option, argument", "ls -la dir", `${s("built_in", "ls")} ${s("built_in", "-la")} dir`],
  ["long option with digits and dashes", "git log --max-count2 -n", `${s("built_in", "git")} log ${s("built_in", "--max-count2")} ${s("built_in", "-n")}`],
  ["separators put the next word in command position (\"f)\" is no name)", "a && b || c | d; e $(f)", `${s("built_in", "a")} &amp;&amp; ${s("built_in", "b")} || ${s("built_in", "c")} | ${s("built_in", "d")}; ${s("built_in", "e")} $(f)`],
  ["strings, closed and unclosed, with escapes", `echo 'a b' "c \\" d" "e`, `${s("built_in", "echo")} ${s("string", "'a b'")} ${s("string", "&quot;c \\&quot; d&quot;")} ${s("string", "&quot;e")}`],
  ["comment after white space", "make # build <all>", `${s("built_in", "make")}${s("comment", " # build &lt;all&gt;")}`],
  ["assignment and numbers", "X=1 run 42 a1", `${s("built_in", "X")}${s("operator", "=")}${s("number", "1")} run ${s("number", "42")} a1`],
  ["a number in command position is plain", "42 x", "42 x"],
  ["a word that is no command name stays plain", "./run.sh --v", `./run.sh ${s("built_in", "--v")}`],
  ["an option glued to a word is no option", "a-b x-y", `${s("built_in", "a-b")} x-y`],
  ["# glued to a word is plain", "a#b", `${s("built_in", "a")}#b`],
  ["special characters escaped", "echo <b> & c", `${s("built_in", "echo")} &lt;b&gt; &amp; c`],
  ["lines highlighted one by one", "a\n# c\nb", `${s("built_in", "a")}\n${s("comment", "# c")}\n${s("built_in", "b")}`],
])("%s", (_name, code, html) => {
  expect(highlightShell(code)).toBe(html);
});
