// Packs a profile text file into a profile blob: spfpack <text> <blob>.
#include <fstream>
#include <iostream>
#include <iterator>

#include "SpfPacker.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: spfpack <text> <blob>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> blob = PackSpf(text);
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  return 0;
}
