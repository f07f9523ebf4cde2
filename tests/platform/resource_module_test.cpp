/*
 * Tests resource module files: the module name formed from an executable's path, a saved module
 * loading back entry for entry, damaged files being refused whole, and the built English module
 * holding what start-up reads. Entries are keyed by kind and by a number or a name, so equal
 * numbers of different kinds stay apart.
 */
#include "platform/resource_module.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace bp = brivna::platform;
using brivna::test::TempDir;

TEST(LanguageModuleName, DerivedFromTheExecutableName) {
  struct Case {
    const char* executable;
    const char* module;
  } cases[] = {
      {"/usr/bin/brivna", "brivnaRE.NLS"},      // six letters gain R and E
      {"/opt/x/kel.exe", "kelRES.NLS"},         // three letters gain all three
      {"brow", "browRES.NLS"},                  // four letters gain all three
      {"/a/sevenab", "sevenabR.NLS"},           // seven letters gain R
      {"/a/eightchr", "eightchR.NLS"},          // eight: the last becomes R
      {"/a/brivnaRR", "brivnRRR.NLS"},          // ...or the one before the run of Rs
      {"/a/RRRRRRRR", "RRRRRRRR.NLS"},          // nothing left to change
      {"/a/muchlongername", "muchlongername.NLS"},  // longer names stay
      {"/a/b.c/prog.bin", "progRES.NLS"},       // only the base name counts
  };
  // The cases fix the rule: the extension is dropped, a base name under eight letters gains as
  // much of "RES" as fits in eight, an eight-letter name turns its last letter that is not R into
  // R, and longer names stay as they are.
  for (const auto& c : cases)
    EXPECT_EQ(bp::derive_language_module_name(c.executable), c.module) << c.executable;
}

TEST(ResourceModule, SavedModuleLoadsBack) {
  TempDir dir;
  bp::ResourceModule module;
  module.add(bp::ResourceKind::String, 2, "", "Brivna");
  module.add(bp::ResourceKind::String, 38, "", "Caption|Text with \"%s\"");
  // The explicit length keeps the bytes after the embedded zero, so binary data is checked as well
  // as text.
  module.add(bp::ResourceKind::Bitmap, 0, "ANIM_ICON1", std::string("\x89PNG\0\x01", 6));
  module.add(bp::ResourceKind::Menu, 2, "", "<resource/>");
  ASSERT_TRUE(module.save(dir / "m.NLS"));

  bp::ResourceModule loaded;
  ASSERT_TRUE(loaded.load(dir / "m.NLS"));
  EXPECT_EQ(loaded.string(2), "Brivna");
  EXPECT_EQ(loaded.string(38), "Caption|Text with \"%s\"");
  EXPECT_EQ(loaded.string(3), std::nullopt);
  EXPECT_EQ(loaded.find(bp::ResourceKind::Bitmap, "ANIM_ICON1"), std::string("\x89PNG\0\x01", 6));
  EXPECT_EQ(loaded.find(bp::ResourceKind::Menu, 2u), "<resource/>");
  // A string is not a menu of the same number.
  EXPECT_EQ(loaded.find(bp::ResourceKind::Menu, 38u), std::nullopt);
}

TEST(ResourceModule, DamagedFilesAreRefusedWhole) {
  TempDir dir;
  bp::ResourceModule module;
  module.add(bp::ResourceKind::String, 2, "", "Brivna");
  module.add(bp::ResourceKind::String, 90, "", "check");
  ASSERT_TRUE(module.save(dir / "good.NLS"));
  std::string good = brivna::test::read_file(dir / "good.NLS");

  const std::string damaged[] = {
      "",                                  // empty
      "NOTNLS00" + good.substr(8),         // wrong magic
      good.substr(0, good.size() - 3),     // cut short
      good + "x",                          // trailing bytes
  };
  // Each variant keeps most of the good file's bytes, so the check on string 2 shows that nothing
  // is kept from a load that fails partway.
  for (const auto& bytes : damaged) {
    brivna::test::write_file(dir / "bad.NLS", bytes);
    bp::ResourceModule loaded;
    EXPECT_FALSE(loaded.load(dir / "bad.NLS"));
    EXPECT_FALSE(loaded.loaded());
    EXPECT_EQ(loaded.string(2), std::nullopt) << "a damaged module must not half-load";
  }
  bp::ResourceModule missing;
  EXPECT_FALSE(missing.load(dir / "none.NLS"));
}

TEST(ResourceModule, BuiltEnglishModuleHoldsTheStartUpStrings) {
  bp::ResourceModule english;
  // BRIVNA_ENGLISH_DIR names the folder of the built English module, whose file name is the one
  // derived above for the executable brivna.
  ASSERT_TRUE(english.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS"));
  for (int id : {2, 23000, 23002, 90, 37, 38, 50, 57, 58, 59, 61373, 61375, 61376})
    EXPECT_TRUE(english.string(id).has_value()) << id;
  for (int id = 61238; id <= 61253; ++id) EXPECT_TRUE(english.string(id).has_value()) << id;
  EXPECT_TRUE(english.find(bp::ResourceKind::Menu, 2u).has_value());
  EXPECT_TRUE(english.find(bp::ResourceKind::Dialog, 100u).has_value());
}
