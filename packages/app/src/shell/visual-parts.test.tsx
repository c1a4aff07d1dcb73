// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { AppIcon, Logo, LogoMark } from "../ui/brand";
import { DisclosureChevron, PlusIcon, makeIcon } from "../ui/icons";
import { LeftRail } from "./LeftRail";
import { ContextMenu } from "../ui/ContextMenu";
import { applyStoredPanelWidths, clampPanelWidth } from "../ui/panels";
import { Trash2 } from "lucide-react";

afterEach(cleanup);

describe("icons", () => {
  test.each([
    { props: {}, size: "16", stroke: "1.8", fill: "none" },
    { props: { width: 24 }, size: "24", stroke: "1.6", fill: "none" },
    { props: { height: 30 }, size: "30", stroke: "1.6", fill: "none" },
    { props: { width: 23, height: 40 }, size: "23", stroke: "1.8", fill: "none" },
    { props: { filled: true }, size: "16", stroke: "1.8", fill: "currentColor" },
    { props: { strokeWidth: 3, fill: "red" }, size: "16", stroke: "3", fill: "red" },
  ])("props $props", ({ props, size, stroke, fill }) => {
    const { container } = render(<PlusIcon {...props} />);
    const svg = container.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual([size, size]);
    expect(svg.getAttribute("stroke-width")).toBe(stroke);
    expect(svg.getAttribute("fill")).toBe(fill);
    expect(svg.getAttribute("aria-hidden")).toBe("true");
  });

  test("makeIcon wraps any lucide icon and passes its class on", () => {
    const Bin = makeIcon(Trash2);
    const { container } = render(<Bin className="extra" />);
    expect(container.querySelector("svg")!.getAttribute("class")).toContain("extra");
  });

  test.each([
    { open: true, turn: "rotate(90deg)" },
    { open: false, turn: "none" },
  ])("the chevron open=$open", ({ open, turn }) => {
    const { container } = render(<DisclosureChevron open={open} style={{ color: "red" }} />);
    const style = (container.querySelector("svg") as SVGElement).style;
    expect(style.transform).toBe(turn);
    expect(style.transition).toBe("transform 0.15s");
    expect(style.color).toBe("red");
  });
});

describe("brand", () => {
  test("AppIcon draws the three-bar badge only for an app other than the product", () => {
    const plain = render(<AppIcon />).container;
    expect(plain.querySelector(".app-icon-badge")).toBeNull();
    cleanup();
    const notes = render(<AppIcon app="notes" size={152} />).container;
    const tile = notes.firstElementChild as HTMLElement;
    expect([tile.style.width, tile.style.borderRadius, tile.style.boxShadow]).toEqual(["152px", "40px", "10px 10px 0 var(--text)"]);
    const badge = notes.querySelector(".app-icon-badge") as HTMLElement;
    expect(badge.style.background).toBe("var(--app-notes)");
    expect(badge.querySelectorAll("rect")).toHaveLength(3);
  });

  test.each([
    { props: { app: "notes" }, label: "tolvar notes", text: "ttolvar notes" },
    { props: {}, label: "tolvar", text: "ttolvar" },
    { props: { app: "notes", stacked: true }, label: "tolvar notes", text: "ttolvarnotes" },
  ])("Logo lockup $props", ({ props, label, text }) => {
    render(<Logo size="sm" {...props} />);
    const img = screen.getByRole("img");
    expect(img.getAttribute("aria-label")).toBe(label);
    expect(img.textContent).toBe(text); // the mark's letter, then the word(s)
  });

  test("LogoMark sizes follow the table", () => {
    const { container } = render(<LogoMark size="lg" />);
    const mark = container.firstElementChild as HTMLElement;
    expect([mark.style.width, mark.style.borderRadius, mark.style.border]).toEqual(["76px", "20px", "3.5px solid var(--text)"]);
    expect((mark.firstElementChild as HTMLElement).style.fontSize).toBe("46px");
  });
});

describe("left rail", () => {
  test("marks the current view, calls back with view names, ends with sign-out in a browser", () => {
    const onSelectView = vi.fn();
    const onOpenSettings = vi.fn();
    render(<LeftRail view="kanban" onSelectView={onSelectView} onOpenSettings={onOpenSettings} onOpenOrvel={() => {}} />);
    const nav = screen.getByRole("navigation", { name: "Navigation principale" });
    const buttons = [...nav.querySelectorAll("button")];
    expect(buttons.map((b) => b.getAttribute("aria-label"))).toEqual([
      "Accueil", "Notes", "Tableaux Kanban", "Diagramme de Gantt", "Vue graphe", "Ouvrir Orvel", "Réglages", "Se déconnecter",
    ]);
    expect(buttons.filter((b) => b.classList.contains("active")).map((b) => b.getAttribute("aria-label"))).toEqual(["Tableaux Kanban"]);
    expect(buttons.slice(0, 5).map((b) => b.getAttribute("aria-current"))).toEqual(["false", "false", "true", "false", "false"]);
    fireEvent.click(screen.getByLabelText("Vue graphe"));
    fireEvent.click(screen.getByLabelText("Réglages"));
    expect(onSelectView).toHaveBeenCalledWith("graph");
    expect(onOpenSettings).toHaveBeenCalledOnce();
    expect(nav.querySelector(".left-rail-brand")).not.toBeNull();
  });

  test("an unknown view marks no button and showBrand=false hides the mark", () => {
    render(<LeftRail view="archive" showBrand={false} onSelectView={() => {}} onOpenSettings={() => {}} onOpenOrvel={() => {}} />);
    expect(document.querySelector(".rail-btn.active")).toBeNull();
    expect(document.querySelector(".left-rail-brand")).toBeNull();
  });
});

describe("panel widths", () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.removeAttribute("style");
  });

  test.each([
    ["sidebar", 100, 280], ["sidebar", 1000, 560], ["sidebar", 300.5, 301], ["sidebar", 300.4, 300],
    ["panel", 280, 288], ["panel", 559.6, 560], ["panel", 400, 400],
  ] as const)("clamp %s %d → %d", (kind, width, expected) => {
    expect(clampPanelWidth(kind, width)).toBe(expected);
  });

  test.each([
    { stored: "1000", sidebar: "560px" },
    { stored: "350", sidebar: "350px" },
    { stored: "abc", sidebar: "" },
    { stored: "0", sidebar: "" },
    { stored: "", sidebar: "" },
    { stored: null, sidebar: "" },
  ])("stored sidebar width $stored is applied as '$sidebar'", ({ stored, sidebar }) => {
    if (stored !== null) localStorage.setItem("tolvar.sidebarWidth", stored);
    localStorage.setItem("tolvar.panelWidth", "200");
    applyStoredPanelWidths();
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--sidebar-width")).toBe(sidebar);
    expect(style.getPropertyValue("--panel-width")).toBe("288px");
  });
});

describe("context menu", () => {
  const items = (log: string[]) => [
    { label: "Renommer", onClick: () => log.push("rename") },
    { label: "", separator: true },
    { label: "Supprimer", danger: true, icon: <PlusIcon />, onClick: () => log.push("delete") },
  ];

  test("renders into the body; an item closes first, then acts", () => {
    const log: string[] = [];
    render(
      <div id="owner">
        <ContextMenu items={items(log)} x={10} y={20} onClose={() => log.push("close")} />
      </div>,
    );
    const menu = screen.getByRole("menu");
    expect(menu.parentElement).toBe(document.body);
    expect([menu.style.left, menu.style.top]).toEqual(["10px", "20px"]);
    expect(screen.getAllByRole("separator")).toHaveLength(1);
    const del = screen.getByRole("menuitem", { name: "Supprimer" });
    expect(del.className).toBe("menu-item danger");
    expect(del.querySelector(".menu-icon svg")).not.toBeNull();
    fireEvent.click(del);
    expect(log).toEqual(["close", "delete"]);
  });

  test.each([
    { name: "a press outside", act: () => fireEvent.pointerDown(document.body), closes: 1 },
    { name: "Escape anywhere", act: () => fireEvent.keyDown(document.body, { key: "Escape" }), closes: 1 },
    { name: "a press inside", act: () => fireEvent.pointerDown(screen.getByRole("menu")), closes: 0 },
  ])("$name", ({ act, closes }) => {
    const onClose = vi.fn();
    render(<ContextMenu items={items([])} x={0} y={0} onClose={onClose} />);
    act();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  test("the outside press closes the menu before the pressed element's own handler runs", () => {
    const log: string[] = [];
    render(
      <>
        <button onPointerDown={() => log.push("target")}>ailleurs</button>
        <ContextMenu items={items(log)} x={0} y={0} onClose={() => log.push("close")} />
      </>,
    );
    fireEvent.pointerDown(screen.getByText("ailleurs"));
    expect(log).toEqual(["close", "target"]);
  });
});
