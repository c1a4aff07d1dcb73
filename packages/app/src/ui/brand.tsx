import type { CSSProperties } from "react";

export const logoFontStyle: Readonly<CSSProperties> = Object.freeze({
  fontFamily: "var(--font-logo)",
  fontStretch: "125%",
  fontWeight: 900,
  letterSpacing: "-0.04em",
  lineHeight: 1,
});

export type LogoSize = "sm" | "md" | "lg";

export interface LogoMetrics {
  mark: number;
  letter: number;
  word: number;
  border: number;
  shadow: number;
  radius: number;
  gap: number;
}

export const logoSizes: Readonly<Record<LogoSize, LogoMetrics>> = Object.freeze({
  sm: { mark: 30, letter: 18, word: 19, border: 2, shadow: 2.5, radius: 9, gap: 10 },
  md: { mark: 54, letter: 34, word: 44, border: 3, shadow: 4, radius: 15, gap: 14 },
  lg: { mark: 76, letter: 46, word: 62, border: 3.5, shadow: 5, radius: 20, gap: 18 },
});

export const badgeInk = "var(--app-badge-ink)";

const productWord = "tolvar";
const initial = productWord[0];

const appColour = (app: string) => `var(--app-${app})`;
/** The app's colour for its name in the wordmark: a text shade where the theme defines one. */
const appTextColour = (app: string) => `var(--app-${app}-text, var(--app-${app}))`;

export function LogoMark({ size = "md" }: { size?: LogoSize }) {
  const m = logoSizes[size];
  return (
    <span
      aria-hidden="true"
      style={{
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        boxSizing: "border-box",
        width: m.mark,
        height: m.mark,
        flexShrink: 0,
        borderRadius: m.radius,
        border: `${m.border}px solid var(--text)`,
        background: "var(--bg)",
        boxShadow: `${m.shadow}px ${m.shadow}px 0 var(--text)`,
        color: "var(--text)",
      }}
    >
      <span style={{ ...logoFontStyle, fontSize: m.letter, paddingBottom: m.letter * 0.12 }}>{initial}</span>
    </span>
  );
}

export interface LogoProps {
  variant?: "lockup" | "mark" | "wordmark";
  size?: LogoSize;
  app?: string;
  stacked?: boolean;
}

export function Logo({ variant = "lockup", size = "md", app, stacked = false }: LogoProps) {
  const m = logoSizes[size];
  if (variant === "mark") return <LogoMark size={size} />;
  const wordmark = (
    <span
      style={{
        ...logoFontStyle,
        fontSize: m.word,
        color: "var(--text)",
        paddingBottom: m.word * 0.1,
        whiteSpace: "nowrap",
      }}
    >
      {productWord}
      {app ? <span style={{ color: appTextColour(app) }}> {app}</span> : null}
    </span>
  );
  if (variant === "wordmark") return wordmark;
  const label = app ? `${productWord} ${app}` : productWord;
  const row: CSSProperties = { display: "inline-flex", alignItems: "center", gap: m.gap };
  if (stacked && app) {
    return (
      <span role="img" aria-label={label} style={row}>
        <LogoMark size={size} />
        <span style={{ display: "flex", flexDirection: "column", gap: m.word * 0.12 }}>
          <span style={{ ...logoFontStyle, fontSize: m.word, color: "var(--text)" }}>{productWord}</span>
          <span style={{ ...logoFontStyle, fontSize: m.word * 0.78, color: appTextColour(app) }}>{app}</span>
        </span>
      </span>
    );
  }
  return (
    <span role="img" aria-label={label} style={row}>
      <LogoMark size={size} />
      {wordmark}
    </span>
  );
}

/** The glyph of the notes badge: three rounded bars. */
function NotesGlyph({ side }: { side: number }) {
  return (
    <svg width={side} height={side} viewBox="0 0 24 24" fill={badgeInk} aria-hidden="true">
      <rect x="4" y="4.5" width="16" height="3.4" rx="1.7" />
      <rect x="4" y="10.3" width="16" height="3.4" rx="1.7" />
      <rect x="4" y="16.1" width="10" height="3.4" rx="1.7" />
    </svg>
  );
}

const appGlyphs: Record<string, (side: number) => JSX.Element> = {
  notes: (side) => <NotesGlyph side={side * 0.47} />,
};

export function AppIcon({ app = "tolvar", size = 76 }: { app?: string; size?: number }) {
  const s = size / 76;
  const glyph = app !== productWord ? appGlyphs[app] : undefined;
  return (
    <span
      aria-hidden="true"
      data-app-icon={app}
      style={{
        position: "relative",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        boxSizing: "border-box",
        width: size,
        height: size,
        flexShrink: 0,
        borderRadius: 20 * s,
        background: "var(--bg)",
        border: `${3.5 * s}px solid var(--text)`,
        boxShadow: `${5 * s}px ${5 * s}px 0 var(--text)`,
        color: "var(--text)",
      }}
    >
      <span style={{ ...logoFontStyle, fontSize: 44 * s, paddingBottom: 6 * s }}>{initial}</span>
      {app !== productWord ? (
        <span
          className="app-icon-badge"
          style={{
            position: "absolute",
            right: -10 * s,
            bottom: -10 * s,
            boxSizing: "border-box",
            width: 32 * s,
            height: 32 * s,
            borderRadius: "50%",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            background: appColour(app),
            border: `${2.5 * s}px solid var(--text)`,
            boxShadow: `0 0 0 ${3 * s}px var(--bg)`,
          }}
        >
          {glyph ? glyph(32 * s) : null}
        </span>
      ) : null}
    </span>
  );
}
