// The text of list markers: decimal, roman numerals and letters, each
// followed by ".".
#pragma once

#include <string>

namespace brivna::layout {

// List kinds as the builder records them.
constexpr int LIST_UPPER_ROMAN = 2;
constexpr int LIST_LOWER_ROMAN = 3;
constexpr int LIST_UPPER_ALPHA = 4;
constexpr int LIST_LOWER_ALPHA = 5;
constexpr int LIST_DEFINITION = 7;
constexpr int LIST_BULLET = 8;

// Numbers that roman numerals or letters cannot show (0 or less, roman
// above 3999, letters above "zz" = 702) are shown in decimal.
std::string marker_text(int list_kind, int number);
std::string roman_numeral(int number);  // lower case; "" when out of range
std::string letters(int number);        // a..z, aa..zz; "" when out of range

}  // namespace brivna::layout
