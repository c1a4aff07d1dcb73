/*
 * Checks the completion rule against a table of paths, extensions and expected results, without
 * opening a dialog.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/plugins/dialog/file_extension.hpp"

using shell::dialog::with_extension;

TEST(WithExtension, ANameTypedWithoutTheExtensionGetsIt) {
  struct Case {
    std::string path, extension, saved;
  };
  // The last two rows reach the early returns: "/home/u/" has nothing after its final slash, and
  // an empty extension adds not even a dot.
  const Case cases[] = {
      {"/home/u/rapport", "pdf", "/home/u/rapport.pdf"},
      {"/home/u/rapport.pdf", "pdf", "/home/u/rapport.pdf"},
      {"/home/u/RAPPORT.PDF", "pdf", "/home/u/RAPPORT.PDF"},
      {"/home/u/notes.txt", "pdf", "/home/u/notes.txt.pdf"},  // the dialog saves PDFs only
      {"/home/u/v1.2", "pdf", "/home/u/v1.2.pdf"},
      {"/home/u/.pdf", "pdf", "/home/u/.pdf.pdf"},  // a hidden file's name is not an extension
      {"/home/u.pdf/rapport", "pdf", "/home/u.pdf/rapport.pdf"},  // only the last part counts
      {"file:///home/u/r%C3%A9sum%C3%A9", "pdf", "file:///home/u/r%C3%A9sum%C3%A9.pdf"},
      {"/home/u/", "pdf", "/home/u/"},
      {"/home/u/rapport", "", "/home/u/rapport"},
  };
  // A mismatch does not stop the loop, so the streamed path tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(with_extension(c.path, c.extension), c.saved) << c.path;
}
