import type { TestProject } from "vitest/node";
import { startSourceServer } from "./servers";

/** One source server for the whole e2e run, warmed before the first suite asks for a page. */
export default async function setup(project: TestProject) {
  const server = await startSourceServer();
  // The first request of each harness waits for the dependency scan and pre-bundling to finish.
  const harnesses = ["app", "code-copy", "editor", "markdown-view", "store", "visual"];
  await Promise.all(harnesses.map((h) => fetch(`${server.url}e2e/harness/${h}.html`).then((r) => r.text()).catch(() => "")));
  project.provide("sourcesUrl", server.url);
  return () => server.close();
}
