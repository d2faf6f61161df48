// The child the limited-process tests start: "lines" writes two lines and ends with 7; "sleep <s>"
// sleeps; "allocate <MB>" commits and touches that much memory, then ends with 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "lines") {
    std::printf("one\ntwo\n");
    return 7;
  }
  if (mode == "sleep" && argc > 2) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "allocate" && argc > 2) {
    std::vector<std::vector<char>> blocks;
    for (int i = 0; i < std::atoi(argv[2]); ++i) {
      blocks.emplace_back(1 << 20);
      std::memset(blocks.back().data(), 1, blocks.back().size());
    }
    return 0;
  }
  return 2;
}
