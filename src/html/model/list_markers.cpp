/*
 * Turns a list kind and an item number into marker text. Roman numerals and letter counting each
 * have a helper. Numbers outside a helper's range, and every other kind, fall back to decimal.
 */
#include "html/model/list_markers.h"

#include <cctype>

#include "html/model/doc_element.h"

namespace brivna::html {

namespace {

constexpr int ROMAN_LIMIT = 3999;
constexpr int LETTERS_LIMIT = 26 + 26 * 26;

std::string roman(int number, bool upper) {
  // For each place, from the thousands down: its one, five and ten letters.
  static constexpr const char* LETTERS = "ivxLCDMVX";
  static constexpr int PLACES[] = {1000, 100, 10, 1};
  std::string text;
  for (int place = 0; place < 4; ++place) {
    int digit = number / PLACES[place] % 10;
    // Each place starts two letters further left: ones use i v x, tens x L C, hundreds C D M, and
    // thousands M alone, since 3999 has 3 as its thousands digit. The mixed case is evened out
    // below, and 1994 gives MCMXCIV.
    const char* letters = LETTERS + 2 * (3 - place);
    char one = letters[0], five = letters[1], ten = letters[2];
    if (digit == 9) {
      text += {one, ten};
    } else if (digit == 4) {
      text += {one, five};
    } else {
      if (digit >= 5) text.push_back(five);
      text.append(static_cast<std::size_t>(digit % 5), one);
    }
  }
  for (char& c : text)
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                : std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string letters(int number, bool upper) {
  char first = upper ? 'A' : 'a';
  // Numbers 1 to 26 take one letter; from 27 on they take two, counting from aa: 27 is aa, 53 is
  // ba and 702 is zz.
  if (number <= 26) return std::string(1, static_cast<char>(first + number - 1));
  int rest = number - 27;
  return {static_cast<char>(first + rest / 26), static_cast<char>(first + rest % 26)};
}

}  // namespace

std::string list_marker_text(ListKind kind, int number) {
  bool is_roman = kind == ListKind::UpperRoman || kind == ListKind::LowerRoman;
  bool is_letters = kind == ListKind::UpperAlpha || kind == ListKind::LowerAlpha;
  if (is_roman && number >= 1 && number <= ROMAN_LIMIT)
    return roman(number, kind == ListKind::UpperRoman) + ".";
  if (is_letters && number >= 1 && number <= LETTERS_LIMIT)
    return letters(number, kind == ListKind::UpperAlpha) + ".";
  // Zero and negative numbers come out in decimal too, as "0." and "-3.".
  return std::to_string(number) + ".";
}

}  // namespace brivna::html
