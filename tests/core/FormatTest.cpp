// The one formatting helper of texts and log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

#include "engine/core/Format.h"

using engine::Format;

// Each row pairs one call with the text it must give. Grouping follows rounding: 999.96 at N1
// becomes 1000.0 first and so gains a comma. A bare N means two decimals, a string ignores the
// number form, and an index without an argument, such as {3}, stays in the text.
TEST(Format, PlaceholdersAndNumberForms) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("{1} of {0}", "ten", 3), "3 of ten"},
      {Format("{0}{0}", 'x'), "xx"},
      {Format("{0} {1}", true, false), "True False"},
      {Format("{0} {1} {2}", 0.1f, 2.5, 1234567.0), "0.1 2.5 1.23457e+06"},  // six significant digits
      {Format("{0} {1}", int64_t(-9223372036854775807 - 1), uint64_t(18446744073709551615u)),
       "-9223372036854775808 18446744073709551615"},
      {Format("{0}|{1:N3}|{2:N6}|{3}|{{x}}", 1234567, 1234.5678, 0.5), "1234567|1,234.568|0.500000|{3}|{x}"},
      {Format("{0:N3} {0:n0} {0:N}", 1234567), "1,234,567.000 1,234,567 1,234,567.00"},
      {Format("{0:N2} {1:N1}", -1234.567, 999.96), "-1,234.57 1,000.0"},
      {Format("{0:N3}", "text"), "text"},
      // Malformed or unknown placeholders stay as they stand (texts come from content).
      {Format("{0:Nx} {0:F2} {0:N123} {} {-1} {0", 5), "{0:Nx} {0:F2} {0:N123} {} {-1} {0"},
      {Format("}} {{0}} {0}}", 7), "} {0} 7}"},
      {Format("no placeholders"), "no placeholders"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, GroupingIgnoresTheProcessLocale) {
  // Output that followed this locale would read 1.234,500 instead of 1,234.500.
  struct Continental : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet and frees it with its last copy, so no delete is needed.
  std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Continental));
  std::string got = Format("{0:N3} {1:N0} {2}", 1234.5, 1234567, 0.25);
  // Restored before the check, because the global locale is shared by the whole test process.
  std::locale::global(saved);
  EXPECT_EQ(got, "1,234.500 1,234,567 0.25");
}
