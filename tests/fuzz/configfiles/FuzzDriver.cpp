// A deterministic stand-in for libFuzzer: feeds the target its seeds, then a fixed number of
// mutated, truncated, spliced and random inputs from a fixed random seed, so a CI run is
// repeatable. Usage: <target> [iterations] [seed]
#include <cstdio>
#include <cstdlib>
#include <random>

#include "FuzzTarget.h"

namespace {

std::string Mutate(std::string input, std::mt19937& rng, const std::vector<std::string>& seeds) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  static const char kInteresting[] = {'0', '1',  '4',  '8', '9',  '-',    '+',    '=',    '[', ']',
                                      ';', '\r', '\n', ' ', '\0', '\x7F', '\x80', '\xFF', '"'};
  int steps = 1 + static_cast<int>(rng() % 8);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!input.empty()) input[pick(input.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // an interesting byte
        if (!input.empty()) input[pick(input.size())] = kInteresting[pick(sizeof kInteresting)];
        break;
      case 2:  // a random byte inserted
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)),
                     static_cast<char>(rng()));
        break;
      case 3:  // a stretch removed
        if (!input.empty()) {
          std::size_t at = pick(input.size());
          input.erase(at, 1 + pick(std::min<std::size_t>(64, input.size() - at)));
        }
        break;
      case 4:  // truncated
        input.resize(pick(input.size() + 1));
        break;
      case 5: {  // spliced with another seed
        const std::string& other = seeds[pick(seeds.size())];
        std::size_t from = pick(other.size() + 1);
        input = input.substr(0, pick(input.size() + 1)) + other.substr(from, pick(200));
        break;
      }
      case 6:  // a stretch duplicated
        if (!input.empty()) {
          std::size_t at = pick(input.size());
          input.insert(at, input.substr(at, 1 + pick(32)));
        }
        break;
    }
  }
  return input;
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 2205u;
  std::mt19937 rng(seed);
  std::vector<std::string> seeds = FuzzSeeds();
  seeds.push_back(std::string());
  for (const std::string& s : seeds) Run(s);
  for (long i = 0; i < iterations; ++i) {
    if (i % 10 == 0) {  // plain random bytes now and then
      std::string random(rng() % 300, '\0');
      for (char& c : random) c = static_cast<char>(rng());
      Run(random);
    } else {
      Run(Mutate(seeds[rng() % seeds.size()], rng, seeds));
    }
  }
  std::printf("%zu seeds and %ld generated inputs, seed %u: no fault\n", seeds.size(), iterations,
              seed);
  return 0;
}
