/** What the frame counted: opens asked of it, and how many of the next ones it refuses. */
export interface FrameOpens {
  refusals: number;
  opens: number;
}

/**
 * What a new frame's `indexedDB` does once the storage process ended: it opens through `factory` (bound
 * now, so that a test may later make the page's own `indexedDB` refuse), after `counts.refusals` refusals,
 * as while the new storage process is not up yet.
 */
export function frameFactory(counts: FrameOpens, factory: IDBFactory): IDBFactory {
  const open = factory.open.bind(factory);
  return {
    open(...args: Parameters<IDBFactory["open"]>) {
      counts.opens++;
      if (counts.refusals-- > 0) throw new DOMException("no storage process yet", "UnknownError");
      return open(...args);
    },
  } as IDBFactory;
}
