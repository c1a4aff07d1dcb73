import { expect, test } from "vitest";
import { storeImageDataUrl } from "../store";
import { startWorkspaceImages } from "./workspaceImages";
import { renderMarkdown } from "./renderer";

test("rendered notes show stored attachments; unknown references stay as written", () => {
  startWorkspaceImages();
  const ref = storeImageDataUrl("data:image/png;base64,iVBORw0KGgo=");
  expect(renderMarkdown(`![plan](${ref}) ![absent](assets/absent.png) ![web](https://exemple.fr/a.png)`)).toBe(
    `<p><img src="data:image/png;base64,iVBORw0KGgo=" alt="plan"> <img src="assets/absent.png" alt="absent"> ` +
      `<img src="https://exemple.fr/a.png" alt="web"></p>\n`,
  );
});
