/*
 * Turns a list item's number into marker text: roman numerals are built place by place from a
 * digit pattern table, letters run a..z then aa..zz, and any kind or number those forms cannot
 * show falls back to decimal.
 */
#include "layout/list_markers.h"

#include <cctype>

namespace brivna::layout {

std::string roman_numeral(int number) {
  if (number < 1 || number > 3999) return {};
  // For each place: its one, five and ten letters.
  static constexpr const char* PLACES[] = {"m??", "cdm", "xlc", "ivx"};
  static constexpr int DIVISORS[] = {1000, 100, 10, 1};
  static constexpr const char* DIGITS[] = {"",    "1",  "11",  "111",  "15",
                                           "5",   "51", "511", "5111", "1T"};
  std::string out;
  for (int place = 0; place < 4; ++place) {
    // 1994 at the hundreds place gives 9, pattern "1T": '1' takes c, any other letter takes the
    // ten letter m, giving "cm".
    int digit = number / DIVISORS[place] % 10;
    for (const char* d = DIGITS[digit]; *d; ++d)
      out.push_back(PLACES[place][*d == '1' ? 0 : *d == '5' ? 1 : 2]);
  }
  return out;
}

std::string letters(int number) {
  if (number < 1 || number > 26 * 27) return {};
  std::string out;
  // 27 gives "aa" and 702 gives "zz"; the first letter counts whole rounds of 26.
  if (number > 26) out.push_back(static_cast<char>('a' + (number - 1) / 26 - 1));
  out.push_back(static_cast<char>('a' + (number - 1) % 26));
  return out;
}

std::string marker_text(int list_kind, int number) {
  std::string text;
  switch (list_kind) {
    case LIST_UPPER_ROMAN:
    case LIST_LOWER_ROMAN: text = roman_numeral(number); break;
    case LIST_UPPER_ALPHA:
    case LIST_LOWER_ALPHA: text = letters(number); break;
    default: break;
  }
  // An empty result also covers non-roman, non-letter kinds.
  if (text.empty()) return std::to_string(number) + ".";
  if (list_kind == LIST_UPPER_ROMAN || list_kind == LIST_UPPER_ALPHA)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text + ".";
}

}  // namespace brivna::layout
