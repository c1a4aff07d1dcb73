// The long note every editor benchmark types into: the mix of what the live preview draws.

/** A note of about `bytes` characters mixing what the live preview draws. */
export function sampleNote(bytes: number): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const s =
      `## Section ${i}\n\n` +
      `Un paragraphe avec du **gras**, de l'*italique*, du \`code\`, un [lien](https://exemple.fr/${i}) et [[Note ${i}|un alias]] #tag${i % 7}.\n\n` +
      `- point un\n- point deux avec ~~barré~~\n- [ ] tâche ${i}\n- [x] faite\n\n` +
      `> Une citation ${i}\n\n` +
      (i % 3 === 0 ? `| Col | Val |\n| --- | --- |\n| a${i} | ${i} |\n\n` : "") +
      (i % 4 === 0 ? "```js\nconst x = " + i + ";\n```\n\n" : "") +
      (i % 5 === 0 ? `:::toggle Détails ${i}\nCorps caché ${i}\n:::\n\n` : "");
    parts.push(s);
    size += s.length;
  }
  return parts.join("");
}
