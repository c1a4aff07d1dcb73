import { escapeHtml } from "./escapeHtml";

const span = (kind: string, text: string) => `<span class="hljs-${kind}">${escapeHtml(text)}</span>`;

const STRING = /'[^']*'?|"(?:\\.|[^"\\])*"?/y;
const COMMENT = /\s#.*/y;
const SEPARATOR = /&&|\|\||\||;|\$\(/y;
const OPTION = /--?[A-Za-z][A-Za-z0-9_-]*/y;
const NUMBER = /\d+/y;
const SPACE = /\s+/y;
const WORD = /[^\s'"|&;=#]+|[\s\S]/y;
const COMMAND_NAME = /^[A-Za-z_][A-Za-z0-9_.-]*$/;

function matchAt(re: RegExp, line: string, pos: number): string | null {
  re.lastIndex = pos;
  const m = re.exec(line);
  return m ? m[0] : null;
}

function highlightLine(line: string): string {
  if (/^\s*#/.test(line)) return span("comment", line);
  let out = "";
  let pos = 0;
  let commandPosition = true;
  while (pos < line.length) {
    const afterSpace = pos === 0 || /\s/.test(line[pos - 1]);
    let tok: string | null;
    if ((tok = matchAt(STRING, line, pos))) {
      out += span("string", tok);
      commandPosition = false;
    } else if ((tok = matchAt(COMMENT, line, pos))) {
      out += span("comment", tok);
      commandPosition = false;
    } else if ((tok = matchAt(SEPARATOR, line, pos))) {
      out += escapeHtml(tok);
      commandPosition = true;
    } else if (afterSpace && (tok = matchAt(OPTION, line, pos))) {
      out += span("built_in", tok);
      commandPosition = false;
    } else if (line[pos] === "=") {
      tok = "=";
      out += span("operator", tok);
      commandPosition = false;
    } else if (!/\w/.test(line[pos - 1] ?? "") && (tok = matchAt(NUMBER, line, pos))) {
      out += commandPosition ? escapeHtml(tok) : span("number", tok);
      commandPosition = false;
    } else if ((tok = matchAt(SPACE, line, pos))) {
      out += tok;
    } else {
      tok = matchAt(WORD, line, pos)!;
      out += commandPosition && COMMAND_NAME.test(tok) ? span("built_in", tok) : escapeHtml(tok);
      commandPosition = false;
    }
    pos += tok.length;
  }
  return out;
}

/** Colours shell code line by line with highlight.js class names; every token is escaped. */
export function highlightShell(code: string): string {
  return code.split("\n").map(highlightLine).join("\n");
}
