// @vitest-environment jsdom
import { afterEach, beforeEach, expect, test, vi } from "vitest";

type Module = typeof import("./displayName");

const invoke = vi.fn();

/** A page start in a browser, over whatever local storage holds. */
async function start(): Promise<Module> {
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: false, isWeb: true }));
  vi.doMock("../bridge/core", () => ({ invoke }));
  const mod = await import("./displayName");
  void mod.startDisplayName();
  await new Promise((r) => setTimeout(r, 20));
  return mod;
}

beforeEach(() => {
  localStorage.clear();
  invoke.mockReset();
});
afterEach(() => vi.doUnmock("../ui/platform"));

test("override, then operating-system name, then a per-device fallback", async () => {
  localStorage.setItem("tolvar.user.os", "  ana ");
  const m = await start();
  expect(m.getOsUserName()).toBe("ana");
  expect(m.getDisplayName()).toBe("ana");

  const heard: string[] = [];
  const stop = m.subscribeDisplayName((n) => heard.push(n));
  m.setDisplayNameOverride("  Camille  ");
  expect([localStorage.getItem("tolvar.user"), m.getDisplayNameOverride(), m.getDisplayName()]).toEqual(["Camille", "Camille", "Camille"]);
  m.setDisplayNameOverride("Camille");
  m.setDisplayNameOverride("   ");
  expect(localStorage.getItem("tolvar.user")).toBeNull();
  expect(heard).toEqual(["Camille", "Camille", "ana"]);
  stop();
  m.setDisplayNameOverride("x");
  expect(heard).toHaveLength(3);
});

test("the generated name is drawn once per device and kept across starts", async () => {
  const first = await start();
  const name = first.getDisplayName();
  expect(name).toMatch(/^Utilisateur (\d|[1-9]\d|[1-9]\d\d)$/);
  expect(first.getDisplayName()).toBe(name);
  expect(localStorage.getItem("tolvar.user.fallback")).toBe(name);
  const next = await start();
  expect(next.getDisplayName()).toBe(name);
  localStorage.setItem("tolvar.user.fallback", "");
  expect(next.getDisplayName()).toMatch(/^Utilisateur \d+$/);
});

test("in a browser the host is never asked", async () => {
  invoke.mockResolvedValue("root");
  const m = await start();
  expect(invoke).not.toHaveBeenCalled();
  expect(m.getOsUserName()).toBe("");
});

test.each<[string, () => void, string, string | null, number]>([
  ["a new name is kept, stored and announced", () => invoke.mockResolvedValue("  bob  "), "bob", "bob", 1],
  ["the cached name again announces nothing", () => invoke.mockResolvedValue("ana"), "ana", "ana", 0],
  ["a blank answer is ignored", () => invoke.mockResolvedValue("  "), "ana", "ana", 0],
  ["a non-text answer is ignored", () => invoke.mockResolvedValue(42), "ana", "ana", 0],
  ["a failed command is ignored", () => invoke.mockRejectedValue("Command get_os_username not found"), "ana", "ana", 0],
])("on the desktop: %s", async (_name, answer, cached, stored, announcements) => {
  localStorage.setItem("tolvar.user.os", "ana");
  answer();
  const heard: string[] = [];
  // Listeners registered before the answer arrives: the module keeps one set across the wait.
  vi.resetModules();
  vi.doMock("../ui/platform", () => ({ isDesktop: true, isWeb: false }));
  vi.doMock("../bridge/core", async () => {
    await new Promise((r) => setTimeout(r, 5));
    return { invoke };
  });
  const m = await import("./displayName");
  void m.startDisplayName();
  m.subscribeDisplayName((n) => heard.push(n));
  await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("get_os_username"));
  await new Promise((r) => setTimeout(r, 5));
  expect(m.getOsUserName()).toBe(cached);
  expect(localStorage.getItem("tolvar.user.os")).toBe(stored);
  expect(heard).toHaveLength(announcements);
  if (announcements) expect(heard[0]).toBe(cached);
});

test("useDisplayName follows every notification and stops listening on unmount", async () => {
  const m = await start();
  const { render, act, cleanup } = await import("@testing-library/react");
  const seen: string[] = [];
  function Probe() {
    seen.push(m.useDisplayName());
    return null;
  }
  const view = render(<Probe />);
  expect(seen[seen.length - 1]).toMatch(/^Utilisateur \d+$/);
  act(() => m.setDisplayNameOverride("Lou"));
  expect(seen[seen.length - 1]).toBe("Lou");
  view.unmount();
  expect(m.displayNameListeners.size).toBe(0);
  cleanup();
});
