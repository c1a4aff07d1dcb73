// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { ExportPdfButton } from "./ExportPdfButton";
import { setExportProgress } from "./exportProgress";

afterEach(() => {
  cleanup();
  setExportProgress(null);
});

test("the header button is busy while an export runs: no click, its progress in its tooltip", () => {
  const onExport = vi.fn();
  const { getByRole } = render(<ExportPdfButton onExport={onExport} />);
  const button = getByRole("button", { name: "Exporter en PDF" });
  expect(button.title).toBe("Exporter en PDF");
  act(() => setExportProgress({ running: true, page: 12, pages: 40, saving: false }));
  expect(button.getAttribute("aria-busy")).toBe("true");
  expect(button.title).toBe("Export PDF : page 12 sur 40…");
  fireEvent.click(button);
  expect(onExport).not.toHaveBeenCalled();
  act(() => setExportProgress(null));
  fireEvent.click(button);
  expect(onExport).toHaveBeenCalledTimes(1);
});
