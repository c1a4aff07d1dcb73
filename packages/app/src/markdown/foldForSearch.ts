/** Lower case, without accents: "Éléphant" and "elephant" compare equal. */
export function foldForSearch(text: string): string {
  return text.toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
}
