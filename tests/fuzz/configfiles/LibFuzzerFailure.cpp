// Under libFuzzer a violated property aborts, which libFuzzer reports with the input.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}
