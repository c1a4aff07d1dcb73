// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { NoteIcon } from "./NoteIcon";

afterEach(cleanup);

const fallback = <i className="fallback" />;

describe("NoteIcon", () => {
  test.each([[undefined], [""], ["lucide:Inconnue:rouge"], ["lucide:"]])("%j draws the fallback", (icon) => {
    const { container } = render(<NoteIcon icon={icon} fallback={fallback} />);
    expect(container.innerHTML).toBe('<i class="fallback"></i>');
  });

  test.each([
    ["lucide:Flag:rouge", 16, "lucide-flag", "rgb(229, 72, 77)", "1.8"],
    ["lucide:Flag", 46, "lucide-flag", "var(--text)", "1.6"],
    ["lucide:BarChart3:vert", 24, "lucide-chart-column", "rgb(62, 142, 90)", "1.6"],
    ["lucide:Home:violet", 14, "lucide-house", "rgb(155, 140, 255)", "1.8"],
  ])("%j at %i", (icon, size, drawn, color, stroke) => {
    const { container } = render(<NoteIcon icon={icon} size={size} className="tree-icon" fallback={fallback} />);
    const svg = container.querySelector("svg")!;
    expect(svg.classList.contains("note-icon")).toBe(true);
    expect(svg.classList.contains("tree-icon")).toBe(true);
    expect(svg.classList.contains(drawn)).toBe(true);
    expect(svg.getAttribute("width")).toBe(String(size));
    expect(svg.getAttribute("stroke-width")).toBe(stroke);
    expect(svg.style.color).toBe(color);
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(container.querySelector(".fallback")).toBeNull();
  });

  test("an emoji in a box of the given size", () => {
    const { container } = render(<NoteIcon icon="🛠️" size={20} className="note-tab-icon" />);
    const span = container.querySelector("span")!;
    expect(span.className).toBe("note-icon note-icon-emoji note-tab-icon");
    expect(span.textContent).toBe("🛠️");
    expect(span.getAttribute("aria-hidden")).toBe("true");
    expect([span.style.fontSize, span.style.width, span.style.height, span.style.lineHeight]).toEqual(["19px", "20px", "20px", "20px"]);
  });
});
