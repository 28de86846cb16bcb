// The one parser of numeric command-line switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/WholeNumber.h"

using engine::ParseWholeNumber;

// Both bounds are inclusive, and the whole text must be digits, with a minus sign accepted where
// lo is negative. Leading zeros are fine, so "007" gives 7. Spaces, a plus sign, hex, exponents
// and trailing letters yield nullopt, as does a value outside the range.
TEST(WholeNumber, OnlyTheWholeTextInRangeIsANumber) {
  struct Case {
    const char* text;
    long long lo, hi;
    std::optional<long long> want;
  } cases[] = {
      {"0", 0, 65535, 0},
      {"65535", 0, 65535, 65535},
      {"007", 0, 65535, 7},
      {"65536", 0, 65535, std::nullopt},
      {"-1", 0, 65535, std::nullopt},
      {"-0", 0, 65535, std::nullopt},  // no sign where no negative number is allowed
      {"+5", 0, 65535, std::nullopt},
      {" 5", 0, 65535, std::nullopt},
      {"5 ", 0, 65535, std::nullopt},
      {"5x", 0, 65535, std::nullopt},
      {"0x10", 0, 65535, std::nullopt},
      {"1e3", 0, 65535, std::nullopt},
      {"", 0, 65535, std::nullopt},
      {"9223372036854775807", 0, INT64_MAX, INT64_MAX},
      {"9223372036854775808", 0, INT64_MAX, std::nullopt},  // too big for the type: refused, not clamped
      {"99999999999999999999999", 0, INT64_MAX, std::nullopt},
      {"-5", -10, 10, -5},
      {"-11", -10, 10, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(std::string_view(c.text), c.lo, c.hi), c.want) << c.text;
}

// The unsigned bounds make the parser work in unsigned long long. The top is 2^64 - 1, one more
// must be refused instead of wrapping to 0, and "-1" must not turn into the top value.
TEST(WholeNumber, UnsignedRangesReachTheirTop) {
  const unsigned long long top = UINT64_MAX;
  EXPECT_EQ(ParseWholeNumber(std::string_view("18446744073709551615"), 0ull, top), top);
  EXPECT_EQ(ParseWholeNumber(std::string_view("18446744073709551616"), 0ull, top), std::nullopt);
  EXPECT_EQ(ParseWholeNumber(std::string_view("-1"), 0ull, top), std::nullopt);
}

// The rejected text appears in quotes exactly as typed.
TEST(WholeNumber, TheMessageNamesSwitchRangeAndValue) {
  EXPECT_EQ(engine::WholeNumberError("--port", 0, 65535, "abc"), "--port wants a whole number from 0 to 65535, not \"abc\"");
}
