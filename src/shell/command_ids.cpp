#include "shell/command_ids.h"

namespace brivna::shell {

namespace {

struct Block {
  int first, last, wx_first;
};
// Each block of command numbers and where it lives among wx ids.
constexpr Block BLOCKS[] = {
    {32768, 32999, 30000},  // the program's own commands
    {57344, 57999, 31000},  // the framework's commands (file, edit, help ...)
    {59392, 59999, 32000},  // control bars and status panes
};

}  // namespace

int to_wx_id(int number) {
  for (const Block& b : BLOCKS)
    if (number >= b.first && number <= b.last) return b.wx_first + (number - b.first);
  return number;
}

int from_wx_id(int wx_id) {
  for (const Block& b : BLOCKS)
    if (wx_id >= b.wx_first && wx_id <= b.wx_first + (b.last - b.first))
      return b.first + (wx_id - b.wx_first);
  return wx_id;
}

}  // namespace brivna::shell
