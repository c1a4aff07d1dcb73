import { Component, Suspense, lazy, useState, type ComponentType, type ReactNode } from "react";

/** What a part of the page shows while its code loads. */
export function PartLoading() {
  return (
    <div className="part-loading" role="status">
      Chargement…
    </div>
  );
}

interface BoundaryProps {
  onRetry: () => void;
  children: ReactNode;
}

/** The code of a part could not be fetched or run; any other error of the part is not this one's. */
class PartLoadError extends Error {}

/** A part whose code could not be loaded says so and offers to try again; the rest of the page goes on. */
class PartLoadBoundary extends Component<BoundaryProps, { error: unknown }> {
  state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error };
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    // a fault of the part itself goes on up, as it would without the lazy load
    if (!(error instanceof PartLoadError)) throw error;
    return (
      <div className="part-load-failed" role="alert">
        <p>Impossible de charger cette partie de l'application.</p>
        <button type="button" className="ghost-btn" onClick={this.props.onRetry}>
          Réessayer
        </button>
      </div>
    );
  }
}

/**
 * A component whose code loads on first use, so the first view is drawn without it. A failed load
 * shows a French message with a retry, which asks for the code again (a rejected load is not kept).
 * A small floating part may pass no placeholder (null) rather than the loading line.
 */
export type LazyPart<P> = ComponentType<P> & {
  /**
   * Starts loading the code now (a view about to be shown first, or ahead of need), without drawing
   * anything; answers whether it loaded. A failed load is forgotten, so a later call tries again.
   */
  preload: () => Promise<boolean>;
};

export function lazyPart<P extends object>(
  load: () => Promise<ComponentType<P>>,
  placeholder: ReactNode = <PartLoading />,
): LazyPart<P> {
  // React.lazy's own props type loses P's identity; the loaded component takes exactly P.
  const make = (): ComponentType<P> =>
    lazy(() =>
      load().then(
        (component) => ({ default: component }),
        (cause: unknown) => {
          throw new PartLoadError(String(cause));
        },
      ),
    ) as unknown as ComponentType<P>;
  let Loaded = make();
  function LazyPart(props: P) {
    const [attempt, setAttempt] = useState(0);
    const retry = () => {
      Loaded = make();
      setAttempt((n) => n + 1);
    };
    return (
      <PartLoadBoundary key={attempt} onRetry={retry}>
        <Suspense fallback={placeholder}>
          <Loaded {...props} />
        </Suspense>
      </PartLoadBoundary>
    );
  }
  // Started early, the load is the same one the first draw then waits for; a failed one is retried there.
  let early: Promise<boolean> | null = null;
  const preload = () =>
    (early ??= load().then(
      () => true,
      () => {
        early = null;
        return false;
      },
    ));
  return Object.assign(LazyPart, { preload });
}
