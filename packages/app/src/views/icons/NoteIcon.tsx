import type { ReactNode } from "react";
import { iconColor, iconComponentsByName, parseIconValue } from "./iconChoices";
import "./noteIcon.css";

export interface NoteIconProps {
  icon?: string | null;
  size?: number;
  className?: string;
  /** Drawn when there is no icon, or the stored one names an icon this version does not have. */
  fallback?: ReactNode;
}

export function NoteIcon({ icon, size = 16, className = "", fallback = null }: NoteIconProps) {
  if (!icon) return <>{fallback}</>;
  const parsed = parseIconValue(icon);
  if (parsed.kind === "icon") {
    const Icon = iconComponentsByName.get(parsed.name);
    if (!Icon) return <>{fallback}</>;
    return (
      <Icon
        className={`note-icon ${className}`.trim()}
        width={size}
        height={size}
        strokeWidth={size >= 24 ? 1.6 : 1.8}
        // Through the style, where a colour variable resolves; the strokes follow currentColor.
        style={{ color: iconColor(parsed.color) }}
        aria-hidden="true"
      />
    );
  }
  return (
    <span
      className={`note-icon note-icon-emoji ${className}`.trim()}
      aria-hidden="true"
      style={{ fontSize: size * 0.95, width: size, height: size, lineHeight: `${size}px` }}
    >
      {parsed.text}
    </span>
  );
}
