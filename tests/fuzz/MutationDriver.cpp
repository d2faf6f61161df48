// A deterministic fuzz run for CI: each decoder gets seed files made by the standard writers and
// a fixed sequence of mutations of them (bit flips, interesting values, truncations, repeated
// and removed stretches). A crash, a sanitizer report or any exception (a decoder fails with an
// error result only) fails the run. With clang the same targets also build as libFuzzer programs
// (fuzz_*).
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "FuzzTargets.h"
#include "ImageWriters.h"

namespace {

using Target = void (*)(const uint8_t*, std::size_t);

std::string Mutate(std::string s, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds && !s.empty(); ++r) {
    switch (rng() % 6) {
      case 0:
        s[pick(s.size())] ^= static_cast<char>(1 << (rng() % 8));
        break;
      case 1: {
        static const unsigned char kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        s[pick(s.size())] = static_cast<char>(kValues[rng() % sizeof kValues]);
        break;
      }
      case 2:
        s.resize(pick(s.size()));
        break;
      case 3: {
        std::size_t at = pick(s.size()), n = pick(64);
        s.insert(at, s.substr(pick(s.size()), n));
        break;
      }
      case 4: {
        std::size_t at = pick(s.size());
        s.erase(at, pick(64));
        break;
      }
      default: {
        // A 32-bit field set to a large value: sizes, offsets and counts.
        std::size_t at = pick(s.size() > 4 ? s.size() - 4 : 1);
        uint32_t v = rng() % 2 ? 0xFFFFFFFFu : 0x00010000u;
        for (int i = 0; i < 4 && at + i < s.size(); ++i)
          s[at + i] = static_cast<char>(v >> (8 * i));
      }
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
  using fixtures::BmpKind;
  fixtures::Picture colour = fixtures::EightColourPattern(24, 16);
  fixtures::Picture bilevel = fixtures::BilevelPattern(240, 40);

  std::vector<std::string> bmps;
  for (BmpKind k : {BmpKind::k1Bit, BmpKind::k4Bit, BmpKind::k16BitFields565, BmpKind::k24Bit,
                    BmpKind::k32BitV5Header, BmpKind::kRle8, BmpKind::kRle4}) {
    fixtures::Picture p = k == BmpKind::k1Bit ? bilevel : colour;
    bmps.push_back(fixtures::BmpBytes(p, k));
  }
  std::string tiffPath = "fuzz-seed-" + std::to_string(::getpid()) + ".tif";
  std::vector<std::string> tiffs;
  std::vector<fixtures::TiffPage> kinds = {
      {bilevel, COMPRESSION_CCITTFAX4, true},
      {bilevel, COMPRESSION_CCITTFAX3, true, false, 204, 196, RESUNIT_INCH, GROUP3OPT_2DENCODING},
      {colour, COMPRESSION_LZW, false, true, 300, 300},
      {colour, COMPRESSION_ADOBE_DEFLATE},
      {colour, COMPRESSION_JPEG},
      {colour, COMPRESSION_PACKBITS}};
  for (const auto& page : kinds) {
    fixtures::WriteTiff(tiffPath, {page, page});
    tiffs.push_back(fixtures::ReadFile(tiffPath));
  }
  std::remove(tiffPath.c_str());

  struct Run {
    const char* name;
    Target target;
    std::vector<std::string> seeds;
  } runs[] = {
      {"bmp", fuzz::Bmp, bmps},
      {"jpeg", fuzz::Jpeg, {fixtures::JpegBytes(colour, 90)}},
      {"gif", fuzz::Gif, {fixtures::GifBytes(colour, false), fixtures::GifBytes(colour, true, 2)}},
      {"tiff", fuzz::Tiff, tiffs},
      {"g3",
       fuzz::RawG3,
       {fixtures::RawG3Bytes(bilevel, false, false), fixtures::RawG3Bytes(bilevel, true, true)}},
  };
  for (Run& run : runs) {
    std::mt19937 rng(20260101);
    for (const std::string& seed : run.seeds) {
      run.target(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    }
    for (int i = 0; i < iterations; ++i) {
      std::string input = Mutate(run.seeds[static_cast<std::size_t>(i) % run.seeds.size()], rng);
      run.target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("%s: %d mutated inputs decoded or refused\n", run.name, iterations);
  }
  return 0;
}
