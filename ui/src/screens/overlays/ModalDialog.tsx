import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";

const FOCUSABLE = 'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), video[controls], [tabindex]:not([tabindex="-1"])';

export interface ModalDialogProps {
  /** The id of the element that names the dialog, its heading. */
  labelId: string;
  cardClassName: string;
  /** What Escape does: the same as the dialog's own way out. */
  onCancel(): void;
  children: ReactNode;
}

/**
 * A modal dialog for keyboard and screen reader alike: named by its heading, focus on its first
 * control marked `data-initial-focus` (else its first control), Tab kept inside, Escape as its
 * way out, and focus given back to whatever opened it.
 */
export function ModalDialog({ labelId, cardClassName, onCancel, children }: ModalDialogProps) {
  const cardRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const card = cardRef.current;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const initial = card?.querySelector<HTMLElement>("[data-initial-focus]") ?? card?.querySelector<HTMLElement>(FOCUSABLE);
    initial?.focus();
    // Focus that leaves the dialog by a pointer comes back to it.
    const keepFocusInside = (event: FocusEvent) => {
      if (card && event.target instanceof Node && !card.contains(event.target)) initial?.focus();
    };
    document.addEventListener("focusin", keepFocusInside);
    return () => {
      document.removeEventListener("focusin", keepFocusInside);
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onCancel();
      return;
    }
    if (event.key !== "Tab" || !cardRef.current) return;
    const focusable = [...cardRef.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div className="confirm-overlay" role="dialog" aria-modal="true" aria-labelledby={labelId} onKeyDown={onKeyDown}>
      <div ref={cardRef} className={cardClassName}>
        {children}
      </div>
    </div>
  );
}
