import type { BoardColorKey } from "./records";

/** Shared by columns, labels, charts and prints; this order is the order of every colour picker. */
export const boardColors: readonly { key: BoardColorKey; color: string }[] = [
  { key: "", color: "transparent" },
  { key: "gris", color: "#8a92a3" },
  { key: "bleu", color: "#4c8cff" },
  { key: "violet", color: "#9b8cff" },
  { key: "vert", color: "#3e8e5a" },
  { key: "jaune", color: "#d9a441" },
  { key: "rouge", color: "#e0637c" },
  { key: "cyan", color: "#62c3d6" },
];

/** The seven label colours, in table order. */
export const labelColorKeys: readonly BoardColorKey[] = boardColors.filter((c) => c.key !== "").map((c) => c.key);

function entry(key: unknown) {
  return boardColors.find((c) => c.key === key);
}

/** The table's colour for the key; the fallback for no colour and for keys outside the table. */
export function boardColor(key: string, fallback = "var(--accent)"): string {
  const found = entry(key);
  return found && found.color !== "transparent" ? found.color : fallback;
}

/** The key itself when the table has it, else the empty key (a generated "orange" becomes no colour). */
export function validColorKey(key: unknown): BoardColorKey {
  return entry(key)?.key ?? "";
}
