/** What the frame hands the notes sidebar. */
export interface SidebarProps {
  activeNoteId: string | null;
  onOpenNote: (id: string) => void;
  query: string;
  onQueryChange: (query: string) => void;
  onOpenPalette: () => void;
}
