/** The name a note goes by where it is shown: its title, or "Sans titre" when the title is empty or only blanks. */
export const untitled = "Sans titre";

export function shownTitle(title: string | null | undefined): string {
  return title != null && title.trim() !== "" ? title : untitled;
}
