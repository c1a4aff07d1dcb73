import {
  forceCollide, forceLink, forceManyBody, forceSimulation, forceX, forceY,
  type Simulation, type SimulationLinkDatum, type SimulationNodeDatum,
} from "d3-force";
import { nodeRadius } from "./graphMath";

/** The forces of the graph's layout, shared by the view and the layout worker so both lay out alike. */
export function newSimulation<N extends SimulationNodeDatum & { id: string; links: number }, L extends SimulationLinkDatum<N>>(): Simulation<N, L> {
  return forceSimulation<N, L>([])
    .force("link", forceLink<N, L>([]).id((n) => n.id).distance(85).strength(0.6))
    .force("charge", forceManyBody<N>().strength(-280).distanceMax(700))
    .force("x", forceX<N>(0).strength(0.045))
    .force("y", forceY<N>(0).strength(0.045))
    .force("collide", forceCollide<N>((n) => nodeRadius(n.links) + 8).iterations(2))
    .velocityDecay(0.24)
    .alphaDecay(0.028)
    .stop();
}
