// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { restartNoticeText, showRestartNotice, withoutReloadMark } from "./restartNotice";

describe("the notice after the page was reloaded", () => {
  test.each([
    ["tolvar://localhost/?relance=arret", "/"],
    ["tolvar://localhost/?relance=arret#note", "/#note"],
    ["tolvar://localhost/?a=1&relance=arret", "/?a=1"],
    ["http://localhost:5173/index.html?relance=arret&b=2", "/index.html?b=2"],
    ["tolvar://localhost/", null],
    ["tolvar://localhost/?relance=autre", null],
  ])("%s gives %s", (href, clean) => {
    expect(withoutReloadMark(href)).toBe(clean);
  });

  afterEach(() => {
    document.body.innerHTML = "";
    history.replaceState(null, "", "/");
  });

  test("is shown once, in French, and the mark leaves the address", () => {
    history.replaceState(null, "", "/?relance=arret#x");
    expect(showRestartNotice()).toBe(true);
    const box = document.querySelector('.restart-notice[role="alert"]');
    expect(box?.textContent).toContain(restartNoticeText);
    expect(location.search + location.hash).toBe("#x");
    // A later load of the same address shows nothing.
    expect(showRestartNotice()).toBe(false);
    expect(document.querySelectorAll(".restart-notice")).toHaveLength(1);
    (box!.querySelector("button") as HTMLButtonElement).click();
    expect(document.querySelector(".restart-notice")).toBeNull();
  });

  test("an ordinary load shows nothing", () => {
    expect(showRestartNotice()).toBe(false);
    expect(document.body.childElementCount).toBe(0);
  });
});
