export interface TagTreeNode {
  /** This level's segment ("" for the root). */
  name: string;
  /** The path from the root, segments joined by "/" ("" for the root). */
  full: string;
  /** (note, tag) pairs at or below this node; 0 for the root. */
  count: number;
  /** Child levels by segment, in order of first appearance. */
  children: Map<string, TagTreeNode>;
}

/**
 * The tag hierarchy with counts, from each note's distinct tags (case kept, so "Projet" and
 * "projet" are two branches). A note with two sub-tags of one parent counts twice there.
 */
export function buildTagTreeFrom(tagLists: Iterable<readonly string[]>): TagTreeNode {
  const root: TagTreeNode = { name: "", full: "", count: 0, children: new Map() };
  for (const tags of tagLists) {
    for (const tag of tags) {
      let node = root;
      let full = "";
      for (const segment of tag.split("/")) {
        full = full ? `${full}/${segment}` : segment;
        let child = node.children.get(segment);
        if (!child) {
          child = { name: segment, full, count: 0, children: new Map() };
          node.children.set(segment, child);
        }
        child.count += 1;
        node = child;
      }
    }
  }
  return root;
}
