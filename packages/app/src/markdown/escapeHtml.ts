const needsEscape = /[&<>"]/;

/**
 * Escapes text for HTML element content and double-quoted attributes. The single quote is
 * left alone: every attribute this code writes is double-quoted.
 */
export function escapeHtml(text: string): string {
  if (!needsEscape.test(text)) return text;
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
