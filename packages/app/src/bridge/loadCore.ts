/**
 * The command bridge, loaded on first use. Every caller shares this one promise, so calls made
 * while it loads go out in the order they were asked for: the start-up order (the user name first)
 * must not depend on which caller's chunk preload happens to finish first.
 */
let core: Promise<typeof import("./core")> | null = null;

export function loadCore(): Promise<typeof import("./core")> {
  core ??= import("./core");
  return core;
}
