/*
 * Builds the texts of the plug-in's failures and throws them as FsError, with throw_errno taking
 * its reason from describe_errno.
 */
#include "fs_error.hpp"

#include <cerrno>
#include <cstring>

namespace shell::fs {

void throw_forbidden(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  for (char c : path) {
    // what() hands the text out as a C string, which a NUL byte would cut short, so each one is
    // written as a visible \0 and the page sees the whole path.
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  throw FsError("forbidden path: " + shown);
}

// Takes the error number as an argument instead of reading errno, which later library calls may
// overwrite before the text is built. EACCES and EPERM share a wording, as do EMFILE and ENFILE.
std::string describe_errno(int err) {
  switch (err) {
    case ENOENT: return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM: return "permission refusée";
    case EEXIST: return "existe déjà";
    case ENOTDIR: return "n'est pas un dossier";
    case EISDIR: return "est un dossier";
    case ENOTEMPTY: return "le dossier n'est pas vide";
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota disque dépassé";
    case EROFS: return "système de fichiers en lecture seule";
    case ELOOP: return "trop de liens symboliques";
    case ENAMETOOLONG: return "nom trop long";
    case EBUSY: return "ressource occupée";
    case EIO: return "erreur d'entrée-sortie";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case ENOMEM: return "mémoire insuffisante";
    case EXDEV: return "déplacement entre systèmes de fichiers impossible";
    case ENOSYS: return "opération non prise en charge";
    default: return std::strerror(err);
  }
}

void throw_errno(const char* action, const std::string& path, int err) {
  throw FsError(std::string(action) + " « " + path + " » : " + describe_errno(err));
}

}  // namespace shell::fs
