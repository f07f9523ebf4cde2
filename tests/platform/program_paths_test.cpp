/*
 * Checks how the window program's path is found from the main program's path and mapped back. The
 * candidates are "-gui" appended to the program's path, then the same name in the helper folder.
 * The reverse strips a trailing "-gui" only when a name is left.
 */
#include "platform/program_paths.h"

#include <gtest/gtest.h>

namespace brivna::platform {
namespace {

TEST(ProgramPaths, TheWindowProgramIsLookedForBesideTheProgramThenInTheHelperFolder) {
  struct Case {
    const char* program;
    const char* helpers;
    std::vector<std::string> expected;
  };
  // An empty helper folder drops the second candidate, a bare name drops the first, and a path
  // ending in a slash yields none.
  const Case cases[] = {
      {"/usr/bin/brivna", "/usr/libexec/brivna",
       {"/usr/bin/brivna-gui", "/usr/libexec/brivna/brivna-gui"}},
      {"/home/u/build/brivna", "/usr/libexec/brivna/",
       {"/home/u/build/brivna-gui", "/usr/libexec/brivna/brivna-gui"}},
      {"/opt/kel", "", {"/opt/kel-gui"}},  // renamed; no helper folder
      {"brivna", "/x", {"/x/brivna-gui"}},  // no folder known
      {"/usr/bin/", "/x", {}},              // no name
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_program_candidates(c.program, c.helpers), c.expected) << c.program;
}

TEST(ProgramPaths, AWindowProgramStandsForTheProgramWithoutItsSuffix) {
  EXPECT_EQ(program_path_of_window_program("/usr/libexec/brivna/brivna-gui"),
            "/usr/libexec/brivna/brivna");
  EXPECT_EQ(program_path_of_window_program("/b/kel-gui"), "/b/kel");
  EXPECT_EQ(program_path_of_window_program("brivna-gui"), "brivna");
  // Not a window program's name: unchanged, never an empty name.
  EXPECT_EQ(program_path_of_window_program("/b/brivna"), "/b/brivna");
  EXPECT_EQ(program_path_of_window_program("/b/-gui"), "/b/-gui");
}

}  // namespace
}  // namespace brivna::platform
