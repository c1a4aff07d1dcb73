import type { Awareness } from "y-protocols/awareness";
import { getDisplayName } from "../store/displayName";
import type { AwarenessUser } from "./awareness";

/** Caret colours of the people editing; a name always maps to the same one. */
export const presenceColors = ["#4c8cff", "#9b8cff", "#3e8e5a", "#d9a441", "#62c3d6", "#e0637c"] as const;

/** Java-style string hash over UTF-16 code units, wrapping as a signed 32-bit integer. */
export function hashName(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i++) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) | 0;
  return hash;
}

export function presenceFor(name: string): AwarenessUser {
  return { name, color: presenceColors[Math.abs(hashName(name)) % presenceColors.length]! };
}

/** Shows this page under the current display name in the given awareness (the live provider's). */
export function publishPresence(awareness: Awareness | null): void {
  if (!awareness) return;
  awareness.setLocalStateField("user", presenceFor(getDisplayName()));
}
