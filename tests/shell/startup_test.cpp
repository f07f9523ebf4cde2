// Start-up and shut-down of the application object, with the windows
// replaced by a recorder, and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "platform/settings_store.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "test_support.h"

namespace bs = brivna::shell;
namespace bp = brivna::platform;
namespace fs = std::filesystem;
using brivna::test::ScopedEnv;
using brivna::test::TempDir;

namespace {

// The table fixes the rules: switch letters are case-insensitive; -i takes the settings path
// either attached to it or as the next word; -l sets load_url_field whatever letters follow it; an
// unknown switch such as -z is dropped; the first word that is not a switch ends the switches, so
// a later "-k" stays in rest; -i at the end with no path leaves settings_path empty.
TEST(CommandLine, SwitchesComeFirst) {
  struct Case {
    std::vector<std::string> words;
    std::string settings;
    bool kiosk, load_url;
    std::vector<std::string> rest;
  } cases[] = {
      {{"-i", "/tmp/other.ini", "-k", "http://h/"}, "/tmp/other.ini", true, false, {"http://h/"}},
      {{"-I/tmp/x.ini", "-K"}, "/tmp/x.ini", true, false, {}},
      {{"-lwhatever", "a", "-k"}, "", false, true, {"a", "-k"}},
      {{"-z", "page"}, "", false, false, {"page"}},
      {{"-i"}, "", false, false, {}},
      {{}, "", false, false, {}},
  };
  for (const auto& c : cases) {
    auto cmd = bs::parse_command_line(c.words);
    EXPECT_EQ(cmd.settings_path, c.settings);
    EXPECT_EQ(cmd.kiosk, c.kiosk);
    EXPECT_EQ(cmd.load_url_field, c.load_url);
    EXPECT_EQ(cmd.rest, c.rest);
  }
}

TEST(CommandLine, WordsBecomeAddresses) {
  TempDir dir;
  brivna::test::write_file(dir / "here.html", "x");
  brivna::test::write_file(dir / "with space#1.html", "x");
  std::string cwd = dir.path();
  struct Case {
    std::string word, url;
  } cases[] = {
      {"http://h/a.html", "http://h/a.html"},
      {"news:comp.lang.c", "news:comp.lang.c"},
      {"news:abc@host", "news:abc@host"},
      {"c:\\docs\\a.htm", "file:///c|/docs/a.htm"},
      {"d:/x/y.htm", "file:///d|/x/y.htm"},
      {"a.htm", ""},  // no colon and no such file
      {"-x", ""},
      {"/abs/with space.html", "file:///abs/with%20space.html"},
      {"./here.html", "file://" + cwd + "/here.html"},
      {"here.html", "file://" + cwd + "/here.html"},
      {"../up.html", "file://" + fs::path(cwd).parent_path().string() + "/up.html"},
      {"with space#1.html", "file://" + cwd + "/with%20space%231.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(bs::url_for_word(c.word, cwd), c.url) << c.word;
}

// Records the window side of start-up in order.
class RecordingWindows : public bs::ShellWindows {
 public:
  // Every call is appended as text, so a test can compare the whole start-up and shut-down
  // sequence with one list.
  std::vector<std::string> steps;
  // Set only by create_main_window; has_frame and has_view both report it, so a start that fails
  // earlier reports neither a frame nor a view.
  bool frame = false;
  // Returned by url_field_text: the text that the -l switch makes start-up open.
  std::string url_field;
  bool create_main_window() override {
    steps.push_back("create");
    frame = true;
    return true;
  }
  bool has_frame() const override { return frame; }
  bool has_view() const override { return frame; }
  void set_title(const std::string& title) override { steps.push_back("title " + title); }
  void accept_dropped_files() override { steps.push_back("drop"); }
  void load_toolbar_bitmaps() override { steps.push_back("toolbar"); }
  void release_toolbar_bitmaps() override { steps.push_back("release toolbar"); }
  void enter_kiosk_mode() override { steps.push_back("kiosk"); }
  void show(int show_command) override { steps.push_back("show " + std::to_string(show_command)); }
  std::string url_field_text() const override { return url_field; }
  void navigate(const std::string& url) override { steps.push_back("navigate " + url); }
  // Keeps only the "navigate " entries, cutting off their 9-character prefix, so the result lists
  // the opened addresses in order.
  std::vector<std::string> navigations() const {
    std::vector<std::string> out;
    for (const auto& s : steps)
      if (s.rfind("navigate ", 0) == 0) out.push_back(s.substr(9));
    return out;
  }
};

class StartUp : public ::testing::Test {
 protected:
  // The application context is reset so no test sees another's settings; questions go to the
  // scripted prompt so a test can check that none were asked; the English language module is
  // copied into bin/english beside the executable path bin/brivna, where start-up looks for it.
  void SetUp() override {
    bp::reset_app_context();
    bp::app().prompt = &prompt;
    fs::create_directories(dir / "bin/english");
    fs::copy_file(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS",
                  dir / "bin/english/brivnaRE.NLS");
    executable = dir / "bin/brivna";
  }
  void TearDown() override { bp::reset_app_context(); }
  // config_home below points XDG_CONFIG_HOME at dir/config, so every settings file of the run
  // lands under dir.
  std::string config(const std::string& name) { return dir / ("config/brivna/" + name); }
  std::string kelbri(std::string_view section, std::string_view key) {
    // "<absent>" tells a key that was never written apart from one written empty.
    return bp::profile_get_string(config("kelbri.ini"), section, key, "<absent>");
  }
  // One whole run: start, then shut down.
  bool run(const std::vector<std::string>& args, RecordingWindows& windows) {
    // The title is read between start and shut-down, while the application still holds it.
    bs::Application application;
    bool ok = application.init_instance(executable, args, windows);
    title = application.title();
    application.exit_instance();
    return ok;
  }

  TempDir dir;
  // These members are built after dir, so the paths exist; BRIVNA_INI is removed so that only a
  // test that sets it names the settings file, and TMPDIR inside dir keeps temporary files in the
  // scratch directory.
  ScopedEnv config_home{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  ScopedEnv no_env_ini{"BRIVNA_INI", nullptr};
  ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
  bp::ScriptedPrompt prompt;
  std::string executable;
  std::string title;
  brivna::test::ScopedSettingsPath restore_settings_;  // start-up chooses its own
};

TEST_F(StartUp, StepsRunInOrderAndShutDownWritesTheBarFlags) {
  brivna::test::write_file(config("kelbri.ini"),
                           "[Main]\nAutoload Home Page=yes\nHome Page=http://home/\n"
                           "[Main Window]\nstate=3\n");
  RecordingWindows windows;
  ASSERT_TRUE(run({}, windows));
  // "show 3" carries the saved window state, the home page is opened because autoload is on, and
  // "release toolbar" comes from exit_instance; shut-down then writes URL Display and Toolbar,
  // though the file held neither.
  EXPECT_EQ(windows.steps, (std::vector<std::string>{"create", "title Brivna", "drop", "toolbar",
                                                     "show 3", "navigate http://home/",
                                                     "release toolbar"}));
  EXPECT_EQ(title, "Brivna");
  EXPECT_EQ(kelbri("Main", "URL Display"), "yes");
  EXPECT_EQ(kelbri("Main", "Toolbar"), "yes");
}

// Settings that are empty are taken from the suite file kelwin.ini: EmailAddress becomes the
// e-mail address, RelayHost the SMTP server and VELKEmail the About entry, while the empty NEWS
// host writes no key.
TEST_F(StartUp, SuiteFileFillsEmptySettingsOnceAndTheyAreReadBack) {
  brivna::test::write_file(config("kelwin.ini"),
                           "[CONSOLE]\nEmailAddress=me@example.org\nVELKEmail=help@example.org\n"
                           "[SMTP]\nRelayHost=mail.example.org\n[NEWS]\nhost=\n");
  RecordingWindows first;
  ASSERT_TRUE(run({}, first));
  EXPECT_EQ(kelbri("Main", "E-mail"), "me@example.org");
  EXPECT_EQ(kelbri("Services", "SMTP_Server"), "mail.example.org");
  EXPECT_EQ(kelbri("Services", "NNTP_Server"), "<absent>");  // empty fall-backs write nothing
  EXPECT_EQ(kelbri("About", "VELKEmail"), "help@example.org");

  // The second start reads the private file, whatever the suite file says now.
  brivna::test::write_file(config("kelwin.ini"), "[CONSOLE]\nEmailAddress=other@example.org\n");
  RecordingWindows second;
  // Started without run, so app() can be inspected before exit_instance.
  bs::Application application;
  ASSERT_TRUE(application.init_instance(executable, {}, second));
  EXPECT_EQ(bp::app().email, "me@example.org");
  ASSERT_NE(bp::app().settings, nullptr);
  EXPECT_EQ(bp::app().settings->email, "me@example.org");
  application.exit_instance();
  EXPECT_EQ(kelbri("Main", "E-mail"), "me@example.org");
}

// The fall-back is written under the spelling "E-Mail", and save_services replaces that same line,
// so after shut-down the old address appears nowhere in the file.
TEST_F(StartUp, TheFallBackAddressIsStoredUnderThePreferencePagesKey) {
  // One spelling in the file, whoever writes the key first.
  brivna::test::write_file(config("kelwin.ini"), "[CONSOLE]\nEmailAddress=me@example.org\n");
  RecordingWindows windows;
  bs::Application application;
  ASSERT_TRUE(application.init_instance(executable, {}, windows));
  std::string filled = brivna::test::read_file(config("kelbri.ini"));
  EXPECT_NE(filled.find("[Main]\nE-Mail=me@example.org\n"), std::string::npos) << filled;
  ASSERT_NE(bp::app().settings, nullptr);
  bp::app().settings->email = "new@example.org";
  bp::app().settings->save_services();
  application.exit_instance();
  std::string saved = brivna::test::read_file(config("kelbri.ini"));
  EXPECT_NE(saved.find("[Main]\nE-Mail=new@example.org\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("me@example.org"), std::string::npos) << saved;
}

TEST_F(StartUp, SettingsFileKioskAndAddressFromTheCommandLine) {
  std::string other = dir / "other.ini";
  ScopedEnv env_ini{"BRIVNA_INI", (dir / "from-env.ini").c_str()};
  RecordingWindows windows;
  bs::Application application;
  // -i names the settings file even though BRIVNA_INI is set; -k sets app().kiosk and calls
  // enter_kiosk_mode, and the address after the switches is the one opened.
  ASSERT_TRUE(application.init_instance(executable, {"-i", other, "-k", "http://h/page"}, windows));
  EXPECT_EQ(bp::settings_path(), other);  // -i beats the environment
  EXPECT_TRUE(bp::app().kiosk);
  EXPECT_EQ(windows.navigations(), std::vector<std::string>{"http://h/page"});
  EXPECT_NE(std::find(windows.steps.begin(), windows.steps.end(), "kiosk"), windows.steps.end());
  application.exit_instance();
  // The file named by -i is created by shut-down.
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(StartUp, TheEnvironmentNamesTheSettingsFile) {
  ScopedEnv env_ini{"BRIVNA_INI", (dir / "from-env.ini").c_str()};
  RecordingWindows windows;
  ASSERT_TRUE(run({}, windows));
  EXPECT_TRUE(fs::exists(dir / "from-env.ini"));
  // With only the environment variable set, settings go to that file and the default file under
  // config is never made.
  EXPECT_FALSE(fs::exists(config("kelbri.ini")));
}

// Any word on the command line stops the home page from loading, even when no word becomes an
// address; words that give no address ("a.htm", "x") are skipped, and each of the others is opened
// in order.
TEST_F(StartUp, FirstUrlPrecedence) {
  struct Case {
    std::string autoload;
    std::vector<std::string> args;
    std::vector<std::string> opened;
  } cases[] = {
      {"true", {}, {"http://home/"}},                 // four letters: yes
      {"1", {}, {}},                                   // one letter: no
      {"yes", {"a.htm"}, {}},                          // a command line names nothing: no home page
      {"yes", {"c:\\docs\\a.htm", "x", "news:group"}, {"file:///c|/docs/a.htm", "news:group"}},
      {"yes", {"-l"}, {"typed"}},                      // the URL box wins
  };
  for (const auto& c : cases) {
    brivna::test::write_file(config("kelbri.ini"),
                             "[Main]\nAutoload Home Page=" + c.autoload + "\nHome Page=http://home/\n");
    RecordingWindows windows;
    windows.url_field = "typed";
    ASSERT_TRUE(run(c.args, windows));
    EXPECT_EQ(windows.navigations(), c.opened) << c.autoload;
  }
}

TEST_F(StartUp, WithoutAUsableLanguageModuleNothingStarts) {
  RecordingWindows windows;
  fs::remove(dir / "bin/english/brivnaRE.NLS");
  // Start-up fails before any window is made; the only recorded step comes from exit_instance.
  EXPECT_FALSE(run({}, windows));
  EXPECT_EQ(windows.steps, std::vector<std::string>{"release toolbar"});  // no window was made

  // A module without the check strings is not ours.
  bp::ResourceModule stranger;
  stranger.add(bp::ResourceKind::String, 2, "", "Other");
  stranger.add(bp::ResourceKind::String, 23000, "", "x");
  // Saved over the copied module, so the expected path holds a module that has strings 2 and 23000
  // but not the ones start-up checks for.
  ASSERT_TRUE(stranger.save(dir / "bin/english/brivnaRE.NLS"));
  windows.steps.clear();
  EXPECT_FALSE(run({}, windows));
  EXPECT_EQ(windows.steps, std::vector<std::string>{"release toolbar"});
  EXPECT_FALSE(fs::exists(config("kelbri.ini"))) << "a failed start writes nothing";
}

TEST_F(StartUp, LanguageDirectoryFromTheSuiteFile) {
  fs::create_directories(dir / "lang");
  fs::rename(dir / "bin/english/brivnaRE.NLS", dir / "lang/brivnaRE.NLS");
  // The suite file's [Language] Directory replaces the default bin/english: candidates lists only
  // that directory's module, and language_directory reports it after start.
  brivna::test::write_file(config("kelwin.ini"), "[Language]\nDirectory=" + (dir / "lang") + "\n");
  bs::Application application;
  auto candidates = application.language_module_candidates(executable);
  EXPECT_EQ(candidates, std::vector<std::string>{dir / "lang/brivnaRE.NLS"});
  RecordingWindows windows;
  ASSERT_TRUE(application.init_instance(executable, {}, windows));
  EXPECT_EQ(application.language_directory(), dir / "lang");
  application.exit_instance();
}

// String 2 of the customisation module becomes the title only when DLLName is a plain file name
// found in bin/english and Title holds ':'; a name that climbs out with "..", an absolute path or
// a missing file leaves the default title.
TEST_F(StartUp, CustomisationModuleGivesTheTitleOnlyFromFixedPlaces) {
  bp::ResourceModule custom;
  custom.add(bp::ResourceKind::String, 2, "", "Kiosk Browser");
  ASSERT_TRUE(custom.save(dir / "bin/english/custom.NLS"));
  ASSERT_TRUE(custom.save(dir / "elsewhere.NLS"));
  struct Case {
    std::string dll, title_key, title;
  } cases[] = {
      {"custom.NLS", "yes:please", "Kiosk Browser"},
      {"custom.NLS", "no colon", "Brivna"},                 // the value must hold ':'
      {"../../elsewhere.NLS", "yes:please", "Brivna"},      // only fixed directories
      {dir / "elsewhere.NLS", "yes:please", "Brivna"},
      {"missing.NLS", "yes:please", "Brivna"},
  };
  for (const auto& c : cases) {
    brivna::test::write_file(config("kelbri.ini"),
                             "[Customize]\nDLLName=" + c.dll + "\nTitle=" + c.title_key + "\n");
    RecordingWindows windows;
    ASSERT_TRUE(run({}, windows));
    EXPECT_EQ(title, c.title) << c.dll << " " << c.title_key;
  }
}

TEST_F(StartUp, ReadOnlySettingsFileIsReadAndNeverWritten) {
  const std::string before = "[Main]\nAutoload Home Page=yes\nHome Page=http://home/\n";
  brivna::test::write_file(config("kelbri.ini"), before);
  // 0444 makes the file read-only; after shut-down its content and mode must be unchanged,
  // although the fall-back address was used and the toolbar flag was changed during the run.
  ASSERT_EQ(::chmod(config("kelbri.ini").c_str(), 0444), 0);  // root too: the mode decides
  brivna::test::write_file(config("kelwin.ini"), "[CONSOLE]\nEmailAddress=me@example.org\n");
  RecordingWindows windows;
  bs::Application application;
  ASSERT_TRUE(application.init_instance(executable, {}, windows));
  EXPECT_EQ(windows.navigations(), std::vector<std::string>{"http://home/"});
  // The fall-back is used for the run without being written.
  EXPECT_EQ(bp::app().email, "me@example.org");
  ASSERT_NE(bp::app().settings, nullptr);
  EXPECT_EQ(bp::app().settings->email, "me@example.org");
  bp::app().settings->toolbar = false;
  application.exit_instance();
  EXPECT_EQ(brivna::test::read_file(config("kelbri.ini")), before);
  EXPECT_EQ(brivna::test::mode_of(config("kelbri.ini")), 0444u);
  EXPECT_TRUE(prompt.questions.empty()) << "start-up and shut-down ask nothing about it";
}

// Shut-down must write into the file the link points to and keep the link: the target gains the
// fall-back address and URL Display, while Toolbar keeps the "no" read from it.
TEST_F(StartUp, LinkedSettingsFileIsWrittenThroughTheLink) {
  // The settings file lives in a dotfiles repository, linked into place.
  brivna::test::write_file(dir / "dotfiles/kelbri.ini", "[Main]\nToolbar=no\n");
  fs::create_directories(fs::path(config("kelbri.ini")).parent_path());
  fs::create_symlink(dir / "dotfiles/kelbri.ini", config("kelbri.ini"));
  brivna::test::write_file(config("kelwin.ini"), "[CONSOLE]\nEmailAddress=me@example.org\n");
  RecordingWindows windows;
  ASSERT_TRUE(run({}, windows));
  EXPECT_TRUE(fs::is_symlink(config("kelbri.ini")));
  EXPECT_EQ(fs::read_symlink(config("kelbri.ini")), dir / "dotfiles/kelbri.ini");
  std::string target = dir / "dotfiles/kelbri.ini";
  EXPECT_EQ(bp::profile_get_string(target, "Main", "E-mail", ""), "me@example.org");
  EXPECT_EQ(bp::profile_get_string(target, "Main", "Toolbar", ""), "no");
  EXPECT_EQ(bp::profile_get_string(target, "Main", "URL Display", ""), "yes");
}

TEST_F(StartUp, ShutDownRemovesTheTemporaryFiles) {
  RecordingWindows windows;
  bs::Application application;
  ASSERT_TRUE(application.init_instance(executable, {}, windows));
  // The descriptor is closed at once, so only the removal of the file at shut-down is tested.
  auto file = bp::create_unique_file(bp::app().temp.path(), "a.txt");
  ASSERT_GE(file.fd, 0);
  ::close(file.fd);
  bp::app().temp.remember(file.path);
  std::string private_dir = bp::app().temp.path();
  // exit_instance removes each remembered file and then the private directory that held them.
  application.exit_instance();
  EXPECT_FALSE(fs::exists(file.path));
  EXPECT_FALSE(fs::exists(private_dir));
  // Shut-down after shut-down, or without a start, is harmless.
  application.exit_instance();
  bs::Application never_started;
  never_started.exit_instance();
}

}  // namespace
