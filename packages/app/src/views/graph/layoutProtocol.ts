/** Messages between the graph view and its layout worker. */
export interface LayoutRequest {
  /** Tells answers to an earlier request apart from the current one. */
  run: number;
  nodes: Array<{ id: string; links: number; x: number; y: number }>;
  edges: Array<{ source: string; target: string }>;
  /** The heat the layout starts from: 1 for a fresh graph, less when nodes already have their places. */
  alpha: number;
}

/** Positions in the request's node order, x then y per node; `done` on the last answer of a run. */
export interface LayoutAnswer {
  run: number;
  positions: Float64Array;
  alpha: number;
  done: boolean;
}
