import type { ReactNode } from "react";
import { confirmDialog } from "./dialogs";

/** A deletion to ask about: the question, what will be lost, and the deletion itself. */
export interface Deletion {
  question: string;
  message: string;
  /** The confirm button's text; "Supprimer" unless the deletion reaches further than its name says. */
  confirmLabel?: string;
  remove: () => void;
}

/**
 * Asks in the danger style (the focus on "Annuler", so Enter cancels), then deletes on yes. Nothing left to
 * delete (null) asks nothing. Answers whether it deleted.
 */
export async function confirmAndDelete(deletion: Deletion | null): Promise<boolean> {
  if (!deletion) return false;
  const ok = await confirmDialog({
    title: deletion.question,
    message: deletion.message,
    confirmLabel: deletion.confirmLabel ?? "Supprimer",
    danger: true,
  });
  if (!ok) return false;
  deletion.remove();
  return true;
}

interface DeleteButtonProps {
  /** Read at the click, so that the message counts what is there then. */
  deletion: () => Deletion | null;
  onDeleted?: () => void;
  title: string;
  /** The accessible name when the button shows only an icon. */
  label?: string;
  className?: string;
  children: ReactNode;
}

/** A button that deletes only once the user has confirmed. */
export function DeleteButton({ deletion, onDeleted, title, label, className = "icon-btn", children }: DeleteButtonProps) {
  return (
    <button
      type="button"
      className={className}
      title={title}
      aria-label={label}
      onClick={async () => {
        if (await confirmAndDelete(deletion())) onDeleted?.();
      }}
    >
      {children}
    </button>
  );
}
