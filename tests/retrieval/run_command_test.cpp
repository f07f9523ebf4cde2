// Which viewer commands name a program, and what the save-and-run converter
// does with one that does not.
#include "retrieval/local/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "retrieval/local/save_and_run.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;

namespace {

TEST(RunCommand, AViewerCommandMustNameAProgram) {
  const struct {
    const char* command;
    bool names_program;
  } cases[] = {
      {"", false},
      {"   ", false},
      {" %s", false},  // what an empty command became with " %s" appended
      {"%s", false},
      {"%s --view", false},
      {"'%s'", false},
      {"\"%s\" x", false},
      {"'' %s", false},  // an empty program word
      {"viewer", true},
      {"viewer %s", true},
      {"  viewer   %s", true},
      {"'my viewer' %s", true},
      {"/opt/view/bin/view -f %s", true},
      {"view --file=%s", true},
      {"'unbalanced %s", true},  // the launcher says what is wrong with it
  };
  for (const auto& c : cases)
    EXPECT_EQ(br::command_names_program(c.command), c.names_program) << "[" << c.command << "]";
}

class SaveAndRun : public brivna::test::RetrievalTest {
 protected:
  brivna::test::TempDir dir;
  brivna::test::ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
  brivna::test::TestAnchor anchor{"http://h/dir/file.tif"};

  br::StreamPtr convert(const char* command) {
    br::Conversion row{br::atom_for("image/tiff"), br::www_present(), br::save_and_run_converter,
                       std::string(command), 1.0, 3.0, 0.0};
    return br::save_and_run_converter(row, &anchor, nullptr);
  }
};

TEST_F(SaveAndRun, ACommandWithoutAProgramNeitherSavesNorRuns) {
  for (const char* command : {"", " %s", "%s"}) {
    EXPECT_EQ(convert(command), nullptr) << "[" << command << "]";
    EXPECT_TRUE(bp::app().temp.files().empty()) << "[" << command << "]";
  }
  EXPECT_TRUE(prompt.questions.empty());

  // A real viewer gets the saved file.
  auto chain = convert("touch %s.seen");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->put_string("II*"), br::LoadStatus::ok);
  chain->abort();
  chain.reset();
  ASSERT_EQ(bp::app().temp.files().size(), 1u);
  EXPECT_TRUE(brivna::test::wait_for_file(bp::app().temp.files()[0] + ".seen"));
}

}  // namespace
