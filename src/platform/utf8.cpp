// UTF-8 reading and writing, terminal widths and case folding.
#include "platform/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRIVNA_UTF8_AVX2 1
#include <immintrin.h>
#endif

namespace brivna::platform {

namespace {

// How a lead byte starts a sequence: its length (0 for a byte that starts
// none) and the range the second byte must fall in. The narrow ranges after
// E0, ED, F0 and F4 keep out overlong forms, surrogates and values above
// 10FFFF.
struct Lead {
  unsigned char length, low, high;
};

constexpr Lead classify_lead(unsigned b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

struct LeadTable {
  Lead of[256];
  constexpr LeadTable() : of() {
    for (unsigned b = 0; b < 256; ++b) of[b] = classify_lead(b);
  }
};

constexpr LeadTable kLeads;

inline const Lead& lead_of(unsigned char b) { return kLeads.of[b]; }

// One sequence read at a position: the character (U+FFFD when malformed),
// the bytes it takes (the maximal subpart when malformed), whether it is
// well-formed, and whether it was malformed only because the text ended.
struct Sequence {
  char32_t code;
  unsigned length;
  bool ok;
  bool cut;
};

Sequence read_sequence(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1, true, false};
  const Lead lead = lead_of(b);
  if (lead.length == 0) return {kReplacementCharacter, 1, false, false};
  char32_t code = b & (0x7F >> lead.length);
  unsigned char low = lead.low, high = lead.high;
  for (unsigned k = 1; k < lead.length; ++k) {
    if (i + k >= text.size()) return {kReplacementCharacter, k, false, true};
    const auto c = static_cast<unsigned char>(text[i + k]);
    if (c < low || c > high) return {kReplacementCharacter, k, false, false};
    code = (code << 6) | (c & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code, lead.length, true, false};
}

// Whether the 8 bytes at p are all ASCII.
inline bool ascii8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

struct CodeRange {
  char32_t first, last;
};

// Generated from EastAsianWidth.txt and UnicodeData.txt of Unicode 15.0.0.
// kZeroWidth: general category Mn and Me, the controls (0000-001F, 007F-009F)
// and 200B-200F, 2060, FEFF. kWide: East_Asian_Width W and F, with the
// unassigned code points of 3400-4DBF, 4E00-9FFF, F900-FAFF and planes 2 and 3
// counted as W as that file's header says; a combining mark that is also W
// (such as U+302A) is in kZeroWidth, which is looked at first.
constexpr CodeRange kZeroWidth[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x0300, 0x036F},   {0x0483, 0x0489},
    {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},
    {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},
    {0x0711, 0x0711},   {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},
    {0x07FD, 0x07FD},   {0x0816, 0x0819},   {0x081B, 0x0823},   {0x0825, 0x0827},
    {0x0829, 0x082D},   {0x0859, 0x085B},   {0x0898, 0x089F},   {0x08CA, 0x08E1},
    {0x08E3, 0x0902},   {0x093A, 0x093A},   {0x093C, 0x093C},   {0x0941, 0x0948},
    {0x094D, 0x094D},   {0x0951, 0x0957},   {0x0962, 0x0963},   {0x0981, 0x0981},
    {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},   {0x09E2, 0x09E3},
    {0x09FE, 0x09FE},   {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},   {0x0A41, 0x0A42},
    {0x0A47, 0x0A48},   {0x0A4B, 0x0A4D},   {0x0A51, 0x0A51},   {0x0A70, 0x0A71},
    {0x0A75, 0x0A75},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC5},
    {0x0AC7, 0x0AC8},   {0x0ACD, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0AFA, 0x0AFF},
    {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},   {0x0B3F, 0x0B3F},   {0x0B41, 0x0B44},
    {0x0B4D, 0x0B4D},   {0x0B55, 0x0B56},   {0x0B62, 0x0B63},   {0x0B82, 0x0B82},
    {0x0BC0, 0x0BC0},   {0x0BCD, 0x0BCD},   {0x0C00, 0x0C00},   {0x0C04, 0x0C04},
    {0x0C3C, 0x0C3C},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56},   {0x0C62, 0x0C63},   {0x0C81, 0x0C81},   {0x0CBC, 0x0CBC},
    {0x0CBF, 0x0CBF},   {0x0CC6, 0x0CC6},   {0x0CCC, 0x0CCD},   {0x0CE2, 0x0CE3},
    {0x0D00, 0x0D01},   {0x0D3B, 0x0D3C},   {0x0D41, 0x0D44},   {0x0D4D, 0x0D4D},
    {0x0D62, 0x0D63},   {0x0D81, 0x0D81},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD4},
    {0x0DD6, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECE},   {0x0F18, 0x0F19},
    {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},
    {0x0F80, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0F97},   {0x0F99, 0x0FBC},
    {0x0FC6, 0x0FC6},   {0x102D, 0x1030},   {0x1032, 0x1037},   {0x1039, 0x103A},
    {0x103D, 0x103E},   {0x1058, 0x1059},   {0x105E, 0x1060},   {0x1071, 0x1074},
    {0x1082, 0x1082},   {0x1085, 0x1086},   {0x108D, 0x108D},   {0x109D, 0x109D},
    {0x135D, 0x135F},   {0x1712, 0x1714},   {0x1732, 0x1733},   {0x1752, 0x1753},
    {0x1772, 0x1773},   {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6},
    {0x17C9, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},   {0x180F, 0x180F},
    {0x1885, 0x1886},   {0x18A9, 0x18A9},   {0x1920, 0x1922},   {0x1927, 0x1928},
    {0x1932, 0x1932},   {0x1939, 0x193B},   {0x1A17, 0x1A18},   {0x1A1B, 0x1A1B},
    {0x1A56, 0x1A56},   {0x1A58, 0x1A5E},   {0x1A60, 0x1A60},   {0x1A62, 0x1A62},
    {0x1A65, 0x1A6C},   {0x1A73, 0x1A7C},   {0x1A7F, 0x1A7F},   {0x1AB0, 0x1ACE},
    {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B81},   {0x1BA2, 0x1BA5},
    {0x1BA8, 0x1BA9},   {0x1BAB, 0x1BAD},   {0x1BE6, 0x1BE6},   {0x1BE8, 0x1BE9},
    {0x1BED, 0x1BED},   {0x1BEF, 0x1BF1},   {0x1C2C, 0x1C33},   {0x1C36, 0x1C37},
    {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE0},   {0x1CE2, 0x1CE8},   {0x1CED, 0x1CED},
    {0x1CF4, 0x1CF4},   {0x1CF8, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
    {0x2060, 0x2060},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},
    {0x2DE0, 0x2DFF},   {0x302A, 0x302D},   {0x3099, 0x309A},   {0xA66F, 0xA672},
    {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},
    {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA825, 0xA826},   {0xA82C, 0xA82C},
    {0xA8C4, 0xA8C5},   {0xA8E0, 0xA8F1},   {0xA8FF, 0xA8FF},   {0xA926, 0xA92D},
    {0xA947, 0xA951},   {0xA980, 0xA982},   {0xA9B3, 0xA9B3},   {0xA9B6, 0xA9B9},
    {0xA9BC, 0xA9BD},   {0xA9E5, 0xA9E5},   {0xAA29, 0xAA2E},   {0xAA31, 0xAA32},
    {0xAA35, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4C},   {0xAA7C, 0xAA7C},
    {0xAAB0, 0xAAB0},   {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},   {0xAABE, 0xAABF},
    {0xAAC1, 0xAAC1},   {0xAAEC, 0xAAED},   {0xAAF6, 0xAAF6},   {0xABE5, 0xABE5},
    {0xABE8, 0xABE8},   {0xABED, 0xABED},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0x101FD, 0x101FD}, {0x102E0, 0x102E0},
    {0x10376, 0x1037A}, {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F},
    {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27},
    {0x10EAB, 0x10EAC}, {0x10EFD, 0x10EFF}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85},
    {0x11001, 0x11001}, {0x11038, 0x11046}, {0x11070, 0x11070}, {0x11073, 0x11074},
    {0x1107F, 0x11081}, {0x110B3, 0x110B6}, {0x110B9, 0x110BA}, {0x110C2, 0x110C2},
    {0x11100, 0x11102}, {0x11127, 0x1112B}, {0x1112D, 0x11134}, {0x11173, 0x11173},
    {0x11180, 0x11181}, {0x111B6, 0x111BE}, {0x111C9, 0x111CC}, {0x111CF, 0x111CF},
    {0x1122F, 0x11231}, {0x11234, 0x11234}, {0x11236, 0x11237}, {0x1123E, 0x1123E},
    {0x11241, 0x11241}, {0x112DF, 0x112DF}, {0x112E3, 0x112EA}, {0x11300, 0x11301},
    {0x1133B, 0x1133C}, {0x11340, 0x11340}, {0x11366, 0x1136C}, {0x11370, 0x11374},
    {0x11438, 0x1143F}, {0x11442, 0x11444}, {0x11446, 0x11446}, {0x1145E, 0x1145E},
    {0x114B3, 0x114B8}, {0x114BA, 0x114BA}, {0x114BF, 0x114C0}, {0x114C2, 0x114C3},
    {0x115B2, 0x115B5}, {0x115BC, 0x115BD}, {0x115BF, 0x115C0}, {0x115DC, 0x115DD},
    {0x11633, 0x1163A}, {0x1163D, 0x1163D}, {0x1163F, 0x11640}, {0x116AB, 0x116AB},
    {0x116AD, 0x116AD}, {0x116B0, 0x116B5}, {0x116B7, 0x116B7}, {0x1171D, 0x1171F},
    {0x11722, 0x11725}, {0x11727, 0x1172B}, {0x1182F, 0x11837}, {0x11839, 0x1183A},
    {0x1193B, 0x1193C}, {0x1193E, 0x1193E}, {0x11943, 0x11943}, {0x119D4, 0x119D7},
    {0x119DA, 0x119DB}, {0x119E0, 0x119E0}, {0x11A01, 0x11A0A}, {0x11A33, 0x11A38},
    {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A56}, {0x11A59, 0x11A5B},
    {0x11A8A, 0x11A96}, {0x11A98, 0x11A99}, {0x11C30, 0x11C36}, {0x11C38, 0x11C3D},
    {0x11C3F, 0x11C3F}, {0x11C92, 0x11CA7}, {0x11CAA, 0x11CB0}, {0x11CB2, 0x11CB3},
    {0x11CB5, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
    {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D90, 0x11D91}, {0x11D95, 0x11D95},
    {0x11D97, 0x11D97}, {0x11EF3, 0x11EF4}, {0x11F00, 0x11F01}, {0x11F36, 0x11F3A},
    {0x11F40, 0x11F40}, {0x11F42, 0x11F42}, {0x13440, 0x13440}, {0x13447, 0x13455},
    {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36}, {0x16F4F, 0x16F4F}, {0x16F8F, 0x16F92},
    {0x16FE4, 0x16FE4}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF46},
    {0x1D167, 0x1D169}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1D242, 0x1D244}, {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C}, {0x1DA75, 0x1DA75},
    {0x1DA84, 0x1DA84}, {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF}, {0x1E000, 0x1E006},
    {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A},
    {0x1E08F, 0x1E08F}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF},
    {0x1E4EC, 0x1E4EF}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0100, 0xE01EF},
};
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x2E99},
    {0x2E9B, 0x2EF3},   {0x2F00, 0x2FD5},   {0x2FF0, 0x2FFB},   {0x3000, 0x3029},
    {0x302E, 0x303E},   {0x3041, 0x3096},   {0x309B, 0x30FF},   {0x3105, 0x312F},
    {0x3131, 0x318E},   {0x3190, 0x31E3},   {0x31F0, 0x321E},   {0x3220, 0x3247},
    {0x3250, 0x4DBF},   {0x4E00, 0xA48C},   {0xA490, 0xA4C6},   {0xA960, 0xA97C},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE52},
    {0xFE54, 0xFE66},   {0xFE68, 0xFE6B},   {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x16FE0, 0x16FE3}, {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5},
    {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE},
    {0x1B000, 0x1B122}, {0x1B132, 0x1B132}, {0x1B150, 0x1B152}, {0x1B155, 0x1B155},
    {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD},
    {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8}, {0x1FAF0, 0x1FAF8},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool in_ranges(const CodeRange* begin, const CodeRange* end, char32_t code) {
  const CodeRange* it = std::upper_bound(
      begin, end, code, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != begin && code <= (it - 1)->last;
}

// Runs of lower-case mappings: the characters first, first + step ... up to
// last map to themselves plus delta.
struct FoldRun {
  char32_t first, last;
  int delta;
  int step;
};

// The simple lower-case mappings of UnicodeData.txt (Unicode 15.0.0) for
// 0041-005A, 00C0-017F, 0370-03FF and 0400-052F.
constexpr FoldRun kLowerCase[] = {
    {0x0041, 0x005A, 32, 1},  {0x00C0, 0x00D6, 32, 1},   {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},   {0x0130, 0x0130, -199, 1}, {0x0132, 0x0136, 1, 2},
    {0x0139, 0x0147, 1, 2},   {0x014A, 0x0176, 1, 2},    {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017D, 1, 2},   {0x0370, 0x0372, 1, 2},    {0x0376, 0x0376, 1, 1},
    {0x037F, 0x037F, 116, 1}, {0x0386, 0x0386, 38, 1},   {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1},  {0x038E, 0x038F, 63, 1},   {0x0391, 0x03A1, 32, 1},
    {0x03A3, 0x03AB, 32, 1},  {0x03CF, 0x03CF, 8, 1},    {0x03D8, 0x03EE, 1, 2},
    {0x03F4, 0x03F4, -60, 1}, {0x03F7, 0x03F7, 1, 1},    {0x03F9, 0x03F9, -7, 1},
    {0x03FA, 0x03FA, 1, 1},   {0x03FD, 0x03FF, -130, 1}, {0x0400, 0x040F, 80, 1},
    {0x0410, 0x042F, 32, 1},  {0x0460, 0x0480, 1, 2},    {0x048A, 0x04BE, 1, 2},
    {0x04C0, 0x04C0, 15, 1},  {0x04C1, 0x04CD, 1, 2},    {0x04D0, 0x052E, 1, 2},
};

char32_t to_lower(char32_t code) {
  if (code < 0x80) return code >= U'A' && code <= U'Z' ? code + 32 : code;
  if (code < 0xC0 || code > 0x52F) return code;
  for (const FoldRun& run : kLowerCase) {
    if (code < run.first) break;
    if (code <= run.last && (code - run.first) % run.step == 0) return code + run.delta;
  }
  return code;
}

// The well-formed prefix, read one character at a time from from, which must
// be the start of a character with only well-formed text before it.
std::size_t scalar_valid_prefix(const char* data, std::size_t size, std::size_t from) {
  std::size_t i = from;
  while (i < size) {
    while (i + 8 <= size && ascii8(data + i)) i += 8;
    if (i >= size) break;
    const auto b = static_cast<unsigned char>(data[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    if (lead.length == 0 || i + lead.length > size) return i;
    const auto c1 = static_cast<unsigned char>(data[i + 1]);
    if (c1 < lead.low || c1 > lead.high) return i;
    for (unsigned k = 2; k < lead.length; ++k)
      if ((static_cast<unsigned char>(data[i + k]) & 0xC0) != 0x80) return i;
    i += lead.length;
  }
  return size;
}

#ifdef BRIVNA_UTF8_AVX2

// The start of the character that may run on past position p, when all the
// text before p that does not run on is well-formed: a lead byte among the
// last three before p, else p.
std::size_t back_to_character_start(const char* data, std::size_t p) {
  for (std::size_t k = 1; k <= 3 && k <= p; ++k) {
    const auto b = static_cast<unsigned char>(data[p - k]);
    if (b >= 0xC0) return p - k;
    if (b < 0x80) return p;
  }
  return p;
}

// Pairs of bytes classified by three table lookups, 32 at a time: the high
// nibble of the byte before, its low nibble and the high nibble of the byte
// itself each give the set of errors they allow; an error is one that all
// three allow. Third and fourth bytes of a sequence are checked apart,
// against the lead two or three bytes before. The method is Keiser and
// Lemire's ("Validating UTF-8 in less than one instruction per byte").
// Returns a character start before which all is well-formed, near the first
// error: the scalar reader goes on from there and finds the exact end.
constexpr std::uint8_t kTooShort = 1 << 0;          // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;           // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;         // E0 80-9F
constexpr std::uint8_t kTooLarge = 1 << 3;          // F4 90-BF, F5-FF 90-BF
constexpr std::uint8_t kSurrogate = 1 << 4;         // ED A0-BF
constexpr std::uint8_t kOverlong2 = 1 << 5;         // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;      // F5-FF 80-8F
constexpr std::uint8_t kOverlong4 = 1 << 6;         // F0 80-8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;  // continuation, then continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// By the high nibble of the first byte of a pair.
alignas(16) constexpr std::uint8_t kFirstHigh[16] = {
    // 0-7: ASCII
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    // 8-B: continuation
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
    // C, D: two-byte lead; E: three-byte lead; F: four-byte lead
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};

// By the low nibble of the first byte.
constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
alignas(16) constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // _0: C0, E0, F0
    kCarry | kOverlong2,                            // _1: C1
    kCarry, kCarry,                                 // _2, _3
    kCarry | kTooLarge,                             // _4: F4
    kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,  // _5 to _C
    kLarge | kSurrogate,                            // _D: ED
    kLarge, kLarge};                                // _E, _F

// By the high nibble of the second byte.
constexpr std::uint8_t kAnyContinuation = kTooLong | kOverlong2 | kTwoContinuations;
alignas(16) constexpr std::uint8_t kSecondHigh[16] = {
    // 0-7: ASCII
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kAnyContinuation | kOverlong3 | kTooLarge1000 | kOverlong4,  // 80-8F
    kAnyContinuation | kOverlong3 | kTooLarge,                   // 90-9F
    kAnyContinuation | kSurrogate | kTooLarge,                   // A0-AF
    kAnyContinuation | kSurrogate | kTooLarge,                   // B0-BF
    // C-F: leads
    kTooShort, kTooShort, kTooShort, kTooShort};

__attribute__((target("avx2"))) inline __m256i table16(const std::uint8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// The high nibble of each byte.
__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

__attribute__((target("avx2"))) std::size_t avx2_valid_prefix(const char* data, std::size_t size) {
  const __m256i first_high = table16(kFirstHigh);
  const __m256i first_low = table16(kFirstLow);
  const __m256i second_high = table16(kSecondHigh);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i third_lead = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourth_lead = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i high_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  // Above these, a byte among the last three starts a sequence that needs
  // bytes from the next block.
  alignas(32) static constexpr std::uint8_t kIncompleteLimit[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  const __m256i incomplete_limit =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kIncompleteLimit));
  __m256i previous = _mm256_setzero_si256();
  bool previous_incomplete = false;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    if (_mm256_movemask_epi8(input) == 0) {
      // All ASCII: an error only if the block before left a sequence open.
      if (previous_incomplete) break;
      previous = input;
      continue;
    }
    // The input shifted by one, two and three bytes, the previous block's
    // last bytes coming in.
    const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
    const __m256i pair_errors = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(first_high, high_nibbles(prev1)),
                         _mm256_shuffle_epi8(first_low, _mm256_and_si256(prev1, low_nibble))),
        _mm256_shuffle_epi8(second_high, high_nibbles(input)));
    const __m256i must_continue = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(prev2, third_lead), _mm256_subs_epu8(prev3, fourth_lead)),
        high_bit);
    const __m256i error = _mm256_xor_si256(must_continue, pair_errors);
    if (!_mm256_testz_si256(error, error)) {
      // A malformed sequence shows at most 3 bytes after its start: all
      // that starts before then is well-formed.
      const auto clean = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(error, _mm256_setzero_si256())));
      return back_to_character_start(data, i + static_cast<unsigned>(__builtin_ctz(~clean)));
    }
    const __m256i incomplete = _mm256_subs_epu8(input, incomplete_limit);
    previous_incomplete = !_mm256_testz_si256(incomplete, incomplete);
    previous = input;
  }
  return back_to_character_start(data, i);
}

#endif  // BRIVNA_UTF8_AVX2

}  // namespace

void append_utf8(std::string& out, char32_t code) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacementCharacter;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code >> 6)),
                          static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 2);
  } else if (code < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (code >> 12)),
                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 4);
  }
}

char32_t next_utf8(std::string_view text, std::size_t& i) {
  const Sequence s = read_sequence(text, i);
  i += s.length;
  return s.code;
}

bool is_incomplete_utf8(std::string_view text) {
  if (text.empty()) return false;
  const Sequence s = read_sequence(text, 0);
  return s.cut && s.length == text.size();
}

std::size_t ascii_prefix_length(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__x86_64__)
  // 64 bytes a step while they are all ASCII: the high bits of four
  // 16-byte loads, or-ed together.
  for (; i + 64 <= size; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(data + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                     _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
#endif
  while (i + 8 <= size && ascii8(data + i)) i += 8;
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

std::size_t valid_utf8_prefix(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  // The first bytes one at a time: malformed text is often malformed at
  // once, and a short text is not worth setting up the vector reader for.
  const std::size_t head = std::min<std::size_t>(size, 16);
  std::size_t from = scalar_valid_prefix(data, head, 0);
  if (from == size || from + 3 < head) return from;  // the end, or a malformed sequence
#ifdef BRIVNA_UTF8_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && size - from >= 32) from += avx2_valid_prefix(data + from, size - from);
#endif
  return scalar_valid_prefix(data, size, from);
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t good = valid_utf8_prefix(text.substr(i));
    out.append(text.substr(i, good));
    i += good;
    if (i < text.size()) {
      i += read_sequence(text, i).length;
      append_utf8(out, kReplacementCharacter);
    }
  }
  return out;
}

int char_width(char32_t code) {
  if (code < 0x20) return 0;
  if (code < 0x7F) return 1;
  if (code < 0xA0) return 0;
  if (code < 0x300) return 1;
  if (in_ranges(std::begin(kZeroWidth), std::end(kZeroWidth), code)) return 0;
  if (in_ranges(std::begin(kWide), std::end(kWide), code)) return 2;
  return 1;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

int display_width(std::string_view text) {
  int width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII, most of any text, takes one column a byte.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++width;
      ++i;
      continue;
    }
    const Sequence s = read_sequence(text, i);
    width += s.ok ? char_width(s.code) : static_cast<int>(s.length);
    i += s.length;
  }
  return width;
}

std::size_t utf8_character_start(std::string_view text, std::size_t i) {
  if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
  for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
    const std::size_t start = i - back;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
    // The nearest byte that is not a continuation byte: byte i belongs to
    // its character only when the sequence read from there reaches i.
    return start + read_sequence(text, start).length > i ? start : i;
  }
  return i;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    const Sequence s = read_sequence(text, i);
    const char32_t lower = s.ok ? to_lower(s.code) : s.code;
    if (s.ok && lower != s.code)
      append_utf8(out, lower);
    else
      out.append(text.substr(i, s.length));
    i += s.length;
  }
  return out;
}

}  // namespace brivna::platform
