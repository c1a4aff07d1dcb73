// Where a note's body begins after its front-matter block: a first line of exactly "---",
// up to the first later line that trims to "---" or "...". No such line: no block.
export function frontmatterEnd(text: string): number {
  if (!text.startsWith("---\n") && text.trim() !== "---") return 0;
  const lines = text.split("\n");
  let end = 0;
  for (let i = 0; i < lines.length; i++) {
    end += lines[i].length + 1;
    const trimmed = lines[i].trim();
    if (i > 0 && (trimmed === "---" || trimmed === "...")) return Math.min(end, text.length);
  }
  return 0;
}

export function stripFrontmatter(text: string): string {
  return text.slice(frontmatterEnd(text));
}
