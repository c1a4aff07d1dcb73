import type { ReactNode, RefObject } from "react";
import type { NoteRecord } from "../../store";
import type { TagTreeNode } from "../../search";
import { DisclosureChevron } from "../../ui/icons";
import { TagRows } from "./SidebarLists";
import { archivedCount, type SidebarModel } from "./tree";
import { VirtualRows, type RowsHandle } from "./VirtualRows";

type NoteRowOf = (note: NoteRecord, depth: number, selectable: boolean, archived?: boolean) => ReactNode;

interface SidebarSectionsProps {
  model: SidebarModel;
  /** The "Notes" tree, built apart since it is the costly part. */
  notesSection: ReactNode;
  noteRow: NoteRowOf;
  tagTree: TagTreeNode;
  tagsOpen: boolean;
  onToggleTags: () => void;
  archivedOpen: boolean;
  onToggleArchived: () => void;
  archivedKeys: readonly string[];
  onSearch: (query: string) => void;
  scrollRef: RefObject<HTMLDivElement>;
  lists: Set<RowsHandle>;
}

/** The sidebar's sections when nothing is searched: pinned, favourites, the tree, tags and the archive. */
export function SidebarSections(props: SidebarSectionsProps) {
  const { model, noteRow, tagTree, tagsOpen, archivedOpen } = props;
  return (
    <>
      {model.pinned.length > 0 ? (
        <section className="sidebar-section">
          <div className="section-title">Épinglées</div>
          {model.pinned.map((n) => noteRow(n, 0, false))}
        </section>
      ) : null}
      {model.favorites.length > 0 ? (
        <section className="sidebar-section">
          <div className="section-title">Favoris</div>
          {model.favorites.map((n) => noteRow(n, 0, false))}
        </section>
      ) : null}
      {props.notesSection}
      {tagTree.children.size > 0 ? (
        <section className="sidebar-section">
          <button type="button" className="section-title collapsible" onClick={props.onToggleTags}>
            <DisclosureChevron open={tagsOpen} width={12} /> Tags
          </button>
          {tagsOpen ? <TagRows node={tagTree} depth={0} onSearch={props.onSearch} /> : null}
        </section>
      ) : null}
      {archivedCount(model) > 0 ? (
        <section className="sidebar-section">
          <button type="button" className="section-title collapsible" onClick={props.onToggleArchived}>
            <DisclosureChevron open={archivedOpen} width={12} /> Archivées ({archivedCount(model)})
          </button>
          {archivedOpen ? (
            <VirtualRows
              keys={props.archivedKeys}
              renderRow={(i) => noteRow(model.archived[i], 0, true, true)}
              scrollRef={props.scrollRef}
              lists={props.lists}
            />
          ) : null}
        </section>
      ) : null}
    </>
  );
}
