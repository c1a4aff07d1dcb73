/**
 * While a menu is open no native tooltip may stand over it: the tooltips of the elements under the
 * pointer (the button that opened the menu, the row it was opened on) and of any element the pointer
 * reaches meanwhile are held back, and given back when the menu closes.
 */
export function holdTooltips(doc: Document = document): () => void {
  const held = new Map<Element, string>();
  const hold = (el: Element | null) => {
    for (let node = el; node; node = node.parentElement) {
      const title = node.getAttribute("title");
      if (title !== null && !held.has(node)) {
        held.set(node, title);
        node.removeAttribute("title");
      }
    }
  };
  for (const el of Array.from(doc.querySelectorAll(":hover"))) hold(el);
  const onOver = (e: Event) => hold(e.target instanceof Element ? e.target : null);
  doc.addEventListener("mouseover", onOver, true);
  return () => {
    doc.removeEventListener("mouseover", onOver, true);
    for (const [el, title] of held) if (!el.hasAttribute("title")) el.setAttribute("title", title);
    held.clear();
  };
}
