#include "html/list_markers.h"

#include "html/doc_element.h"

#include <gtest/gtest.h>

namespace bh = brivna::html;

TEST(ListMarkers, RomanLettersDecimalAndTheirFallBacks) {
  struct Case {
    int kind, number;
    const char* text;
  } cases[] = {
      {bh::LIST_UPPER_ROMAN, 4, "IV."},
      {bh::LIST_UPPER_ROMAN, 9, "IX."},
      {bh::LIST_LOWER_ROMAN, 1994, "mcmxciv."},
      {bh::LIST_LOWER_ROMAN, 3999, "mmmcmxcix."},
      {bh::LIST_LOWER_ROMAN, 4000, "4000."},     // past the letters: decimal
      {bh::LIST_UPPER_ROMAN, 0, "0."},
      {bh::LIST_UPPER_ROMAN, -3, "-3."},
      {bh::LIST_LOWER_ALPHA, 1, "a."},
      {bh::LIST_LOWER_ALPHA, 26, "z."},
      {bh::LIST_LOWER_ALPHA, 27, "aa."},
      {bh::LIST_LOWER_ALPHA, 52, "az."},
      {bh::LIST_LOWER_ALPHA, 53, "ba."},
      {bh::LIST_UPPER_ALPHA, 702, "ZZ."},
      {bh::LIST_UPPER_ALPHA, 703, "703."},       // two letters at most
      {bh::LIST_LOWER_ALPHA, 0, "0."},
      {bh::LIST_ORDERED, 12, "12."},
      {bh::LIST_DECIMAL, 7, "7."},
  };
  for (const auto& c : cases) EXPECT_EQ(bh::list_marker_text(c.kind, c.number), c.text) << c.number;
}

TEST(ListMarkers, EveryRomanNumeralReadsBackToItsNumber) {
  auto value = [](char c) {
    switch (c) {
      case 'i': return 1; case 'v': return 5; case 'x': return 10; case 'l': return 50;
      case 'c': return 100; case 'd': return 500; case 'm': return 1000; default: return -100000;
    }
  };
  for (int n = 1; n <= 3999; ++n) {
    std::string r = bh::list_marker_text(bh::LIST_LOWER_ROMAN, n);
    r.pop_back();  // the "."
    int total = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      int v = value(r[i]);
      total += (i + 1 < r.size() && value(r[i + 1]) > v) ? -v : v;
    }
    ASSERT_EQ(total, n) << r;
  }
}
