import { Component, useCallback, useState, type ErrorInfo, type ReactNode } from "react";
import "./regionBoundary.css";

/**
 * A region of the window (the rail, the sidebar, the main view, a panel, an overlay) that catches the
 * faults of its own components: it shows a French message with "Recharger" in its place while every
 * other region, the document and its storage go on. "Recharger" draws the region afresh; what the user
 * wrote lives in the document, not in the region, so nothing is lost.
 */

export interface RegionBoundaryProps {
  /** What the region is, in French, as the message names it: "la barre latérale", "la note"… */
  label: string;
  /** Classes of the message's box, so it can stand in the region's own slot of the layout. */
  className?: string;
  /** A region showing something else (another note, another view) starts afresh, without the old fault. */
  resetKey?: unknown;
  /** Offered beside "Recharger" to close an overlay that keeps failing. */
  onClose?: () => void;
  children: ReactNode;
}

interface RegionState {
  error: unknown;
  /** Bumped by "Recharger": the region's components are mounted anew. */
  attempt: number;
  resetKey: unknown;
}

/** The fault's own text, short, for the line under the message (what to quote when reporting it). */
export function faultText(error: unknown): string {
  const text = error instanceof Error ? error.message || error.name : String(error);
  return text.length > 300 ? `${text.slice(0, 300)}…` : text;
}

export class RegionBoundary extends Component<RegionBoundaryProps, RegionState> {
  state: RegionState = { error: null, attempt: 0, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<RegionState> {
    // A thrown null or undefined is still a fault.
    return { error: error ?? new Error("Erreur inconnue") };
  }

  static getDerivedStateFromProps(props: RegionBoundaryProps, state: RegionState): Partial<RegionState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return { resetKey: props.resetKey, error: null };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`Erreur dans ${this.props.label} :`, error, info.componentStack);
  }

  private readonly reload = () => this.setState((s) => ({ error: null, attempt: s.attempt + 1 }));

  render() {
    const { error, attempt } = this.state;
    if (error === null) return <RegionAttempt key={attempt}>{this.props.children}</RegionAttempt>;
    const { label, className, onClose } = this.props;
    return (
      <div className={["region-failed", className].filter(Boolean).join(" ")} role="alert">
        <p className="region-failed-title">Une erreur est survenue dans {label}.</p>
        <p className="region-failed-text">Le reste de l'application continue ; vos notes sont conservées.</p>
        <p className="region-failed-detail">{faultText(error)}</p>
        <div className="region-failed-actions">
          <button type="button" className="primary-btn" onClick={this.reload}>
            Recharger
          </button>
          {onClose ? (
            <button type="button" className="ghost-btn" onClick={onClose}>
              Fermer
            </button>
          ) : null}
        </div>
      </div>
    );
  }
}

/** Only a keyed wrapper, so "Recharger" mounts the children anew rather than reusing their state. */
function RegionAttempt({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

/**
 * Hands a fault met outside rendering (an editor plugin, a listener) to the nearest region boundary: the
 * next render throws it there, so it is reported like a fault of the component itself.
 */
export function useRaiseFault(): (error: unknown) => void {
  const [fault, setFault] = useState<{ error: unknown } | null>(null);
  if (fault) throw fault.error ?? new Error("Erreur inconnue");
  return useCallback((error: unknown) => setFault((earlier) => earlier ?? { error }), []);
}
