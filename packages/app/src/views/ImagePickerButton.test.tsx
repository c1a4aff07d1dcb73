// @vitest-environment jsdom
import { fireEvent, render } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { browserImageCodec } from "../editor/images";
import { linkedReplicas, mountEditor } from "../editor/testSupport";
import { attachmentsMap } from "../store";
import { ImagePickerButton } from "./ImagePickerButton";

afterEach(() => vi.restoreAllMocks());

test("picking two images and a text file inserts the two images; the same image can be picked again", async () => {
  // jsdom decodes no image: any picked file decodes as a 10 px square.
  vi.spyOn(browserImageCodec, "load").mockResolvedValue({ width: 10, height: 10, image: {} as CanvasImageSource });
  const editor = mountEditor(linkedReplicas("").text);
  const { container, getByLabelText } = render(<ImagePickerButton getView={() => editor.view} />);
  const input = container.querySelector<HTMLInputElement>('input[type="file"]')!;
  const click = vi.spyOn(input, "click");
  fireEvent.click(getByLabelText("Insérer une image"));
  expect(click).toHaveBeenCalled();

  const pick = (files: File[]) => {
    Object.defineProperty(input, "files", { value: files, configurable: true });
    fireEvent.change(input);
  };
  const png = new File(["p"], "un.png", { type: "image/png" });
  pick([png, new File(["t"], "notes.txt", { type: "text/plain" }), new File(["j"], "deux.jpg", { type: "image/jpeg" })]);
  await vi.waitFor(() => expect(editor.view.state.doc.lines).toBe(3));
  expect(editor.view.state.doc.toString()).toMatch(/^!\[un\]\(assets\/.{12}\.png\)\n!\[deux\]\(assets\/.{12}\.jpg\)\n$/);
  expect(input.value).toBe("");

  pick([png]);
  await vi.waitFor(() => expect(editor.view.state.doc.lines).toBe(4));
  expect(attachmentsMap.size).toBe(3);
  editor.destroy();
});
