/** Fence words whose code goes through our own shell highlighter (compared in lower case). */
export const shellLanguages: ReadonlySet<string> = new Set(["sh", "bash", "shell", "zsh", "console"]);

const labelTable: ReadonlyArray<readonly [string, readonly string[]]> = [
  ["Shell", ["sh", "bash", "shell", "zsh", "console"]],
  ["PowerShell", ["ps1", "powershell", "pwsh"]],
  ["JavaScript", ["js", "javascript", "jsx"]],
  ["TypeScript", ["ts", "typescript", "tsx"]],
  ["Python", ["py", "python"]],
  ["Ruby", ["rb", "ruby"]],
  ["Rust", ["rs", "rust"]],
  ["Go", ["go", "golang"]],
  ["C", ["c"]],
  ["C++", ["cpp", "c++"]],
  ["C#", ["cs", "csharp"]],
  ["Java", ["java"]],
  ["Kotlin", ["kotlin", "kt"]],
  ["Swift", ["swift"]],
  ["PHP", ["php"]],
  ["JSON", ["json"]],
  ["YAML", ["yaml", "yml"]],
  ["TOML", ["toml"]],
  ["INI", ["ini"]],
  ["XML", ["xml"]],
  ["HTML", ["html"]],
  ["CSS", ["css"]],
  ["SCSS", ["scss"]],
  ["SQL", ["sql"]],
  ["Markdown", ["md", "markdown"]],
  ["Dockerfile", ["dockerfile", "docker"]],
  ["Nginx", ["nginx"]],
  ["Diff", ["diff"]],
  ["Texte", ["text", "txt"]],
];

/** Fence word (lower case) to the label shown on its code block. */
export const languageLabels: ReadonlyMap<string, string> = new Map(
  labelTable.flatMap(([label, words]) => words.map((word) => [word, label] as const)),
);

/** The label shown on a code block: the table's label for the word, or the word as typed. */
export function codeLanguageLabel(word: string): string {
  return languageLabels.get(word.toLowerCase()) ?? word;
}

export function isShellLanguage(word: string): boolean {
  return shellLanguages.has(word.toLowerCase());
}
