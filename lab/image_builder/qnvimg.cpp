// qnvimg: writes a legacy adapter's memory image from a text description.
//   qnvimg <description file> <image file>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "nvram_image.h"

// Exit status is 2 for a wrong argument count, and 1 for an unreadable description, a failed build
// or a failed write.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qnvimg <description file> <image file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qnvimg: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  // Build takes the whole description as one string, so the file is read in full first.
  text << in.rdbuf();
  nvimg::Built built;
  std::string error;
  if (!nvimg::Build(text.str(), built, error)) {
    std::fprintf(stderr, "qnvimg: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(built.file.data()),
            static_cast<std::streamsize>(built.file.size()));
  // Closing before the check lets a failed flush show in the stream state, as well as a failed
  // open or write.
  out.close();
  if (!out) {
    std::fprintf(stderr, "qnvimg: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
