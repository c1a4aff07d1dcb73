import { useEffect, useRef, useState } from "react";
import { emojiGroups, iconColor, iconColors, iconValue, matchIcons, parseIconValue } from "./iconChoices";
import "./iconPicker.css";

export interface IconPickerProps {
  value?: string | null;
  /** The chosen icon value, or undefined to remove the note's icon. */
  onChange: (value: string | undefined) => void;
  onClose: () => void;
}

type Tab = "icons" | "emoji";

function initialState(value: string | null | undefined): { tab: Tab; color: string } {
  if (!value) return { tab: "icons", color: "texte" };
  const parsed = parseIconValue(value);
  if (parsed.kind === "emoji") return { tab: "emoji", color: "texte" };
  return { tab: "icons", color: parsed.color || "texte" };
}

/** The note's icon chooser: icons of the set in a colour, or an emoji. A colour alone writes nothing. */
export function IconPicker({ value, onChange, onClose }: IconPickerProps) {
  const [initial] = useState(() => initialState(value));
  const [tab, setTab] = useState<Tab>(initial.tab);
  const [color, setColor] = useState(initial.color);
  const [query, setQuery] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (root.current && e.target instanceof Node && !root.current.contains(e.target)) latestClose.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latestClose.current();
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  useEffect(() => {
    if (tab === "icons") search.current?.focus();
  }, [tab]);

  const choose = (next: string | undefined) => {
    onChange(next);
    onClose();
  };
  const matches = tab === "icons" ? matchIcons(query) : [];
  const drawn = iconColor(color);

  return (
    <div className="note-icon-picker" role="dialog" aria-label="Choisir une icône" ref={root}>
      <div className="nip-head">
        <div className="segmented" role="tablist">
          {(
            [
              ["icons", "Icônes"],
              ["emoji", "Émojis"],
            ] as const
          ).map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={tab === key ? "active" : undefined}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        {value ? (
          <button type="button" className="nip-remove" onClick={() => choose(undefined)}>
            Retirer
          </button>
        ) : null}
      </div>
      {tab === "icons" ? (
        <>
          <input
            ref={search}
            className="nip-search"
            placeholder="Rechercher une icône…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <div className="nip-colors" role="radiogroup" aria-label="Couleur">
            {iconColors.map((c) => (
              <button
                key={c.name}
                type="button"
                role="radio"
                aria-checked={c.name === color}
                aria-label={c.name}
                title={c.name}
                className={c.name === color ? "nip-color is-on" : "nip-color"}
                style={{ background: c.color }}
                onClick={() => setColor(c.name)}
              />
            ))}
          </div>
          <div className="nip-grid">
            {matches.length === 0 ? (
              <p className="nip-empty">Aucune icône ne correspond.</p>
            ) : (
              matches.map(({ name, Icon }) => (
                <button key={name} type="button" className="nip-cell" title={name} onClick={() => choose(iconValue(name, color))}>
                  <Icon width={20} height={20} strokeWidth={1.8} style={{ color: drawn }} aria-hidden="true" />
                </button>
              ))
            )}
          </div>
        </>
      ) : (
        <div className="nip-emojis">
          {emojiGroups.map((group) => (
            <div key={group.name}>
              <div className="nip-group">{group.name}</div>
              <div className="nip-grid">
                {group.emoji.map((emoji) => (
                  <button key={emoji} type="button" className="nip-cell nip-emoji" onClick={() => choose(emoji)}>
                    {emoji}
                  </button>
                ))}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
