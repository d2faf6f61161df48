#include <gtest/gtest.h>

#include <string>

#include "printing/ControlSequence.h"

namespace {

struct Case {
  const char* text;
  std::string bytes;
};

TEST(ControlSequence, ExpandsBracketGroupsLikeAtol) {
  const Case cases[] = {
      {"[27]E", std::string("\x1B"
                            "E")},
      {"", ""},
      {"[27", ""},    // no closing bracket: nothing at all
      {"AB[27", ""},  // ... also when text came before
      {"[0]", ""},    // a zero byte ends the sequence
      {"A[0]B", "A"},
      {"[]X", ""},  // no digits give 0
      {"[-1]", "\xFF"},
      {"[300]", std::string(1, '\x2C')},
      {"[ 12]", "\x0C"},
      {"[+65]", "A"},
      {"[1B]", std::string(1, '\x01')},  // digits up to the first non-digit
      {"]", "]"},                        // a closing bracket alone is an ordinary character
      {"a]b[66]", "a]bB"},
      {"[27][69][12]", "\x1B\x45\x0C"},
      {"[99999999999]", "\xFF"},  // overflow saturates as the 32-bit atol does
      {"[-99999999999]", ""},     // ... to the lowest value, whose low byte is 0
      {"\x80\xFF", "\x80\xFF"},   // 8-bit characters pass unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandControlSequence(c.text, 128), c.bytes) << "text: " << c.text;
  }
}

TEST(ControlSequence, BudgetCountsTextCharacters) {
  // Two plain characters use the whole budget of 2.
  EXPECT_EQ(ExpandControlSequence("ABC", 2), "AB");
  // A bracket group costs its whole length: after "[65]" (4) a budget of 5 leaves one character.
  EXPECT_EQ(ExpandControlSequence("[65]BCD", 5), "AB");
  // A group longer than the budget left drives it below zero; then the text runs to its end.
  EXPECT_EQ(ExpandControlSequence("A[66]CDE", 3), "ABCDE");
  // A budget of 0 produces nothing.
  EXPECT_EQ(ExpandControlSequence("ABC", 0), "");
  // The text ends at its first zero, as the record field does.
  EXPECT_EQ(ExpandControlSequence(std::string("AB\0C", 4), 128), "AB");
}

TEST(ControlSequence, FullFieldFitsTheSequenceBuffer) {
  std::string text(127, 'x');
  EXPECT_EQ(ExpandControlSequence(text, 128).size(), 127u);
  std::string groups;
  while (groups.size() + 4 <= 127) groups += "[65]";
  EXPECT_EQ(ExpandControlSequence(groups, 128), std::string(groups.size() / 4, 'A'));
}

}  // namespace
