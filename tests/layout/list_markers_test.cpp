#include "layout/list_markers.h"

#include <gtest/gtest.h>

namespace bl = brivna::layout;

TEST(ListMarkers, RomanLettersDecimalAndTheirFallBacks) {
  struct Case {
    int kind, number;
    const char* text;
  } cases[] = {
      {bl::LIST_UPPER_ROMAN, 4, "IV."},
      {bl::LIST_UPPER_ROMAN, 9, "IX."},
      {bl::LIST_LOWER_ROMAN, 1994, "mcmxciv."},
      {bl::LIST_LOWER_ROMAN, 3999, "mmmcmxcix."},
      {bl::LIST_LOWER_ROMAN, 4000, "4000."},     // past the letters: decimal
      {bl::LIST_UPPER_ROMAN, 0, "0."},
      {bl::LIST_UPPER_ROMAN, -3, "-3."},
      {bl::LIST_LOWER_ALPHA, 1, "a."},
      {bl::LIST_LOWER_ALPHA, 26, "z."},
      {bl::LIST_LOWER_ALPHA, 27, "aa."},
      {bl::LIST_LOWER_ALPHA, 52, "az."},
      {bl::LIST_LOWER_ALPHA, 53, "ba."},
      {bl::LIST_UPPER_ALPHA, 702, "ZZ."},
      {bl::LIST_UPPER_ALPHA, 703, "703."},       // two letters at most
      {bl::LIST_LOWER_ALPHA, 0, "0."},
      {1, 12, "12."},
      {6, 7, "7."},
  };
  for (const auto& c : cases) EXPECT_EQ(bl::marker_text(c.kind, c.number), c.text) << c.number;
}

TEST(ListMarkers, EveryRomanNumeralReadsBackToItsNumber) {
  auto value = [](char c) {
    switch (c) {
      case 'i': return 1; case 'v': return 5; case 'x': return 10; case 'l': return 50;
      case 'c': return 100; case 'd': return 500; case 'm': return 1000; default: return -100000;
    }
  };
  for (int n = 1; n <= 3999; ++n) {
    std::string r = bl::roman_numeral(n);
    int total = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      int v = value(r[i]);
      total += (i + 1 < r.size() && value(r[i + 1]) > v) ? -v : v;
    }
    ASSERT_EQ(total, n) << r;
  }
}
