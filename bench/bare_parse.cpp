// The yardstick for `quorlin -c`: a program that parses one XML file with
// pugixml, as a plain user of the library would, and does nothing else.
// Exit code 0 when the file parsed, 1 when it did not.
#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: catalogue_bare_parse FILE\n");
    return 2;
  }
  pugi::xml_document document;
  return document.load_file(argv[1]) ? 0 : 1;
}
