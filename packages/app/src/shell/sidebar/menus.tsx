import {
  createFolder, createNote, deleteFolderKeepContent, renameFolder, updateNote, type FolderRecord, type NoteRecord,
} from "../../store";
import type { ContextMenuItem } from "../../ui/ContextMenu";
import { promptDialog } from "../../ui/dialogs";
import { ArchiveIcon, DownloadIcon, FolderPlusIcon, PencilIcon, PinIcon, PlusIcon, StarIcon, Trash2Icon } from "../../ui/icons";
import { confirmDeleteFolderTree, confirmDeleteNote, downloadNoteMarkdown } from "../../views/noteCommands";

const separator: ContextMenuItem = { label: "", separator: true };

/** The right-click menu of a note row; each action reads the store when it is chosen. */
export function noteContextMenu(note: NoteRecord): ContextMenuItem[] {
  return [
    {
      label: note.pinned ? "Désépingler" : "Épingler",
      icon: <PinIcon />,
      onClick: () => updateNote(note.id, { pinned: !note.pinned }),
    },
    {
      label: note.favorite ? "Retirer des favoris" : "Ajouter aux favoris",
      icon: <StarIcon />,
      onClick: () => updateNote(note.id, { favorite: !note.favorite }),
    },
    { label: "Exporter en .md", icon: <DownloadIcon />, onClick: () => void downloadNoteMarkdown(note.id) },
    separator,
    {
      label: note.archived ? "Désarchiver" : "Archiver",
      icon: <ArchiveIcon />,
      onClick: () => updateNote(note.id, { archived: !note.archived }),
    },
    {
      label: "Supprimer définitivement",
      icon: <Trash2Icon />,
      danger: true,
      onClick: () => void confirmDeleteNote(note.id),
    },
  ];
}

export interface FolderMenuActions {
  openNote: (noteId: string) => void;
  expand: (folderId: string) => void;
}

/** The right-click menu of a folder row. */
export function folderContextMenu(folder: FolderRecord, actions: FolderMenuActions): ContextMenuItem[] {
  return [
    {
      label: "Nouvelle note ici",
      icon: <PlusIcon />,
      onClick: () => actions.openNote(createNote({ folderId: folder.id })),
    },
    {
      label: "Nouveau sous-dossier",
      icon: <FolderPlusIcon />,
      onClick: async () => {
        const name = (await promptDialog({ title: "Nouveau sous-dossier", placeholder: "Nom du dossier" }))?.trim();
        if (!name) return;
        createFolder(name, folder.id);
        actions.expand(folder.id);
      },
    },
    {
      label: "Renommer",
      icon: <PencilIcon />,
      onClick: async () => {
        const name = (await promptDialog({ title: "Renommer le dossier", defaultValue: folder.name }))?.trim();
        if (name) renameFolder(folder.id, name);
      },
    },
    separator,
    {
      label: "Supprimer le dossier et tout son contenu",
      icon: <Trash2Icon />,
      danger: true,
      onClick: () => void confirmDeleteFolderTree(folder.id),
    },
    {
      label: "Supprimer (contenu conservé)",
      icon: <Trash2Icon />,
      danger: true,
      onClick: () => deleteFolderKeepContent(folder.id),
    },
  ];
}
