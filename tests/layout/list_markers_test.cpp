/*
 * Checks the text a list kind gives an item number. Roman numerals run up to 3999, letters up to
 * two places (702), and decimal covers larger numbers and numbers below one, each followed by a
 * period. A second test reads every lower-case roman numeral from 1 to 3999 back to its value.
 */
#include "html/model/list_markers.h"

#include "html/model/doc_element.h"

#include <gtest/gtest.h>

namespace bh = brivna::html;

TEST(ListMarkers, RomanLettersDecimalAndTheirFallBacks) {
  struct Case {
    bh::ListKind kind;
    int number;
    const char* text;
  } cases[] = {
      {bh::ListKind::UpperRoman, 4, "IV."},
      {bh::ListKind::UpperRoman, 9, "IX."},
      {bh::ListKind::LowerRoman, 1994, "mcmxciv."},
      {bh::ListKind::LowerRoman, 3999, "mmmcmxcix."},
      {bh::ListKind::LowerRoman, 4000, "4000."},     // past the letters: decimal
      {bh::ListKind::UpperRoman, 0, "0."},
      {bh::ListKind::UpperRoman, -3, "-3."},
      {bh::ListKind::LowerAlpha, 1, "a."},
      {bh::ListKind::LowerAlpha, 26, "z."},
      {bh::ListKind::LowerAlpha, 27, "aa."},
      {bh::ListKind::LowerAlpha, 52, "az."},
      {bh::ListKind::LowerAlpha, 53, "ba."},
      {bh::ListKind::UpperAlpha, 702, "ZZ."},
      {bh::ListKind::UpperAlpha, 703, "703."},       // two letters at most
      {bh::ListKind::LowerAlpha, 0, "0."},
      {bh::ListKind::Ordered, 12, "12."},
      {bh::ListKind::Decimal, 7, "7."},
  };
  for (const auto& c : cases) EXPECT_EQ(bh::list_marker_text(c.kind, c.number), c.text)
        << bh::list_kind_name(c.kind) << " " << c.number;
}

TEST(ListMarkers, EveryRomanNumeralReadsBackToItsNumber) {
  // Letters outside the roman set map to a large negative value, so any stray character pulls the
  // total far from n and fails the check.
  auto value = [](char c) {
    switch (c) {
      case 'i': return 1; case 'v': return 5; case 'x': return 10; case 'l': return 50;
      case 'c': return 100; case 'd': return 500; case 'm': return 1000; default: return -100000;
    }
  };
  for (int n = 1; n <= 3999; ++n) {
    std::string r = bh::list_marker_text(bh::ListKind::LowerRoman, n);
    r.pop_back();  // the "."
    int total = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      int v = value(r[i]);
      // Subtractive reading: a letter smaller than the one after it counts negative, so "mcmxciv"
      // adds up as 1000 - 100 + 1000 - 10 + 100 - 1 + 5 = 1994.
      total += (i + 1 < r.size() && value(r[i + 1]) > v) ? -v : v;
    }
    ASSERT_EQ(total, n) << r;
  }
}
