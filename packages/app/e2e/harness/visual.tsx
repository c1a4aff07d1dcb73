// A fixture of the visual base: themes, shared buttons, fields, keys, code, tree rows, brand, rail,
// resizable columns, dialogs and the context menu. Driven by e2e/visual.e2e.ts.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../src/styles";
import { startPrefs, updatePrefs } from "../../src/styles/prefs";
import { AppIcon, Logo } from "../../src/ui/brand";
import { ContextMenu, type ContextMenuItem } from "../../src/ui/ContextMenu";
import { DialogHost, alertDialog, confirmDialog, promptDialog } from "../../src/ui/dialogs";
import { FileTextIcon, FolderIcon, PencilIcon, Trash2Icon, DisclosureChevron } from "../../src/ui/icons";
import { LeftRail } from "../../src/shell/LeftRail";
import { applyStoredPanelWidths } from "../../src/ui/panels";
import { ResizeHandle } from "../../src/ui/ResizeHandle";

startPrefs(); // the display preferences on the root element, as the start-up applies them

applyStoredPanelWidths();

const menuItems: ContextMenuItem[] = [
  { label: "Renommer", icon: <PencilIcon /> },
  { label: "", separator: true },
  { label: "Supprimer", icon: <Trash2Icon />, danger: true },
];

function Fixture() {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [view, setView] = useState("notes");
  return (
    <div
      className="app"
      onContextMenu={(e) => {
        e.preventDefault();
        setMenu({ x: e.clientX, y: e.clientY });
      }}
    >
      <LeftRail view={view} onSelectView={setView} onOpenSettings={() => {}} onOpenOrvel={() => {}} />
      <aside className="sidebar" data-testid="sidebar">
        <div style={{ padding: "12px" }}>
          <Logo size="sm" app="notes" stacked />
        </div>
        <div className="sidebar-scroll">
          <div>
            <div className="section-title">Dossiers</div>
            <button className="tree-item" data-testid="row">
              <DisclosureChevron open className="tree-chevron" />
              <FolderIcon />
              <span className="tree-label"><span className="tree-name">Modèles</span></span>
              <span className="tree-count">3</span>
            </button>
            <button className="tree-item active">
              <FileTextIcon />
              <span className="tree-label"><span className="tree-name">Bienvenue dans Tolvar Notes</span><span className="tree-ext">.md</span></span>
            </button>
          </div>
        </div>
        <ResizeHandle kind="sidebar" />
      </aside>
      <main className="main" style={{ padding: 24, gap: 16, overflow: "auto" }}>
        <div style={{ display: "flex", gap: 16, alignItems: "center" }}>
          <AppIcon app="notes" />
          <Logo variant="wordmark" size="sm" app="notes" />
          <Logo size="md" />
        </div>
        <div style={{ display: "flex", gap: 10, flexWrap: "wrap", alignItems: "center" }}>
          <button className="primary-btn">Nouvelle note <kbd>⌘N</kbd></button>
          <button className="ghost-btn">Palette de commandes <kbd>⌘K</kbd></button>
          <button className="ghost-btn danger">Supprimer</button>
          <button className="danger-btn">Supprimer définitivement</button>
          <button className="icon-btn" aria-label="Modifier"><PencilIcon /></button>
          <a href="#lien" style={{ color: "var(--accent)" }}>un lien</a>
        </div>
        <div className="segmented"><button className="active">Clair</button><button>Sombre</button><button>Système</button></div>
        <form className="dialog-card" style={{ margin: 0 }} onSubmit={(e) => e.preventDefault()}>
          <h2>Champ de saisie</h2>
          <p>Appuyez sur <kbd>⌘</kbd> <kbd>K</kbd> pour ouvrir la palette.</p>
          <input placeholder="Titre de la note" defaultValue="" />
        </form>
        <pre style={{ background: "var(--code-bg)", color: "var(--code-text)", padding: 12, borderRadius: 10, fontFamily: "var(--font-mono)", margin: 0 }}>
          <code><span style={{ color: "var(--syntax-comment)" }}>{"// Les blocs de code sont colorés"}</span>{"\n"}<span style={{ color: "var(--syntax-keyword)" }}>const</span> tolvar = {"{"} localFirst: <span style={{ color: "var(--syntax-number)" }}>true</span>, format: <span style={{ color: "var(--syntax-string)" }}>'markdown'</span> {"}"}</code>
        </pre>
        <div style={{ display: "flex", gap: 10 }}>
          <button className="ghost-btn" data-testid="theme-light" onClick={() => updatePrefs({ theme: "light" })}>Clair</button>
          <button className="ghost-btn" data-testid="theme-dark" onClick={() => updatePrefs({ theme: "dark" })}>Sombre</button>
          <button className="ghost-btn" data-testid="compact" onClick={() => updatePrefs({ density: "compact" })}>Compact</button>
          <button
            className="ghost-btn"
            data-testid="dialogs"
            onClick={() => {
              const w = window as unknown as { answers: unknown[] };
              w.answers = [];
              void confirmDialog({ title: "Supprimer la note ?", message: "La suppression est définitive.", danger: true, confirmLabel: "Supprimer" }).then((a) => w.answers.push(a));
              void promptDialog({ title: "Renommer", defaultValue: "Réunion" }).then((a) => w.answers.push(a));
              void alertDialog({ title: "Import terminé", message: "2 notes importées." }).then(() => w.answers.push("alert"));
            }}
          >
            Dialogues
          </button>
        </div>
      </main>
      <aside className="right-panel" data-testid="panel">
        <ResizeHandle kind="panel" />
      </aside>
      {menu ? <ContextMenu items={menuItems} x={menu.x} y={menu.y} onClose={() => setMenu(null)} /> : null}
      <DialogHost />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Fixture />);
