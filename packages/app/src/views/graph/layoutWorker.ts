// Runs the layout of a large graph off the page's thread: the page stays responsive while thousands of
// nodes settle, and it draws the positions sent back a few times a second instead of every step.
import type { ForceLink, SimulationLinkDatum, SimulationNodeDatum } from "d3-force";
import { newSimulation } from "./layoutForces";
import type { LayoutAnswer, LayoutRequest } from "./layoutProtocol";

type Node = SimulationNodeDatum & { id: string; links: number };
type Link = SimulationLinkDatum<Node>;

/** The first answer comes soon; later ones further apart, as each costs the page a full redraw. */
const firstAnswerMs = 400;
const lastAnswerGapMs = 2000;
let current = 0;

const post = (run: number, nodes: Node[], alpha: number, done: boolean) => {
  const positions = new Float64Array(nodes.length * 2);
  nodes.forEach((n, i) => {
    positions[2 * i] = n.x ?? 0;
    positions[2 * i + 1] = n.y ?? 0;
  });
  const answer: LayoutAnswer = { run, positions, alpha, done };
  (self as unknown as Worker).postMessage(answer, [positions.buffer]);
};

self.onmessage = (e: MessageEvent<LayoutRequest>) => {
  const { run, nodes: sent, edges } = e.data;
  current = run;
  const nodes: Node[] = sent.map((n) => ({ ...n }));
  const sim = newSimulation<Node, Link>();
  sim.nodes(nodes);
  sim.force<ForceLink<Node, Link>>("link")!.links(edges.map((edge) => ({ ...edge })));
  sim.alpha(e.data.alpha);
  // Steps in slices, so a newer request arriving meanwhile stops this run.
  let gap = firstAnswerMs;
  const slice = () => {
    if (current !== run) return;
    const until = performance.now() + gap;
    gap = Math.min(lastAnswerGapMs, gap * 2);
    while (sim.alpha() >= sim.alphaMin() && performance.now() < until) sim.tick();
    const done = sim.alpha() < sim.alphaMin();
    post(run, nodes, sim.alpha(), done);
    if (!done) setTimeout(slice, 0);
  };
  slice();
};
