#include "retrieval/local/save_and_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "platform/temp_files.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/run_command.h"
#include "retrieval/names/anchor.h"

namespace brivna::retrieval {

namespace {

std::string address_of(const Anchor* anchor) { return anchor ? anchor->address : std::string(); }

// The path part of an address: what follows the host, without "?" and "#".
std::string_view address_path(std::string_view address) {
  auto scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos) {
    address.remove_prefix(scheme_end + 3);
    auto slash = address.find('/');
    address = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
  }
  auto end = address.find_first_of("?#");
  return address.substr(0, end);
}

// A new temporary file named after the address, remembered for deletion at
// shut-down.
platform::CreatedFile new_temporary_file(std::string_view address) {
  auto& ctx = platform::app();
  const std::string& dir = ctx.temp.path();
  if (dir.empty()) return {};
  std::string_view path = address.starts_with("news:") ? address : address_path(address);
  auto file = platform::create_unique_file(dir, path);
  if (file.fd >= 0) ctx.temp.remember(file.path);
  return file;
}

// The directory named by `key` in the XDG user-dirs file, with $HOME expanded.
std::string xdg_user_dir(std::string_view key, const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && config[0] == '/' ? config : home + "/.config";
  std::ifstream in(base + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    return value;
  }
  return {};
}

}  // namespace

std::string file_name_for_address(std::string_view address) {
  std::string_view path = address_path(address);
  auto slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '\\') c = '_';
  if (name.empty() || name == "." || name == "..") name = "index.html";
  return name;
}

std::string download_directory() {
  const char* home_env = std::getenv("HOME");
  std::string home = home_env ? home_env : "/";
  std::string dir = xdg_user_dir("XDG_DOWNLOAD_DIR", home);
  if (dir.empty()) dir = home + "/Downloads";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) dir = home;
  return dir;
}

StreamPtr save_and_run_converter(const Conversion& row, Anchor* anchor, StreamPtr) {
  // The table passes such rows over; should one arrive anyway, saving the
  // document only to start it as a program is the one thing not to do.
  if (row.command && !command_names_program(*row.command)) return nullptr;
  auto file = new_temporary_file(address_of(anchor));
  if (file.fd < 0) return nullptr;
  return std::make_unique<FileWriter>(file.fd, file.path, row.command);
}

StreamPtr save_as_converter(const Conversion&, Anchor* anchor, StreamPtr sink) {
  // A load that already has its file (saving to disk) writes there: asking
  // for a second file would lose the one the user chose.
  if (sink) return sink;
  auto& ctx = platform::app();
  std::string proposed = download_directory() + "/" + file_name_for_address(address_of(anchor));
  int saved_context = ctx.help_context;
  ctx.help_context = HELP_SAVE_DIALOG;
  auto chosen = ctx.prompt->ask_save_path(proposed, "");
  ctx.help_context = saved_context;
  if (!chosen) {
    if (ctx.view_load_ended) ctx.view_load_ended();
    return nullptr;
  }
  // The dialog already asked before overwriting.
  int fd = ::open(chosen->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<FileWriter>(fd, *chosen);
}

StreamPtr hotlist_converter(const Conversion&, Anchor* anchor, StreamPtr) {
  std::string proposed =
      platform::config_directory() + "/" + file_name_for_address(address_of(anchor));
  std::optional<std::string> chosen;
  if (retrieval_hooks().confirm_hotlist_path)
    chosen = retrieval_hooks().confirm_hotlist_path(proposed);
  else
    chosen = platform::app().prompt->ask_save_path(proposed, "");
  if (!chosen) return nullptr;
  int fd = ::open(chosen->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  return std::make_unique<HotlistWriter>(fd, *chosen);
}

StreamPtr exec_converter(const Conversion&, Anchor* anchor, StreamPtr) {
  auto file = new_temporary_file(address_of(anchor));
  if (file.fd < 0) return nullptr;
  return std::make_unique<ExecWriter>(file.fd, anchor, file.path);
}

void install_file_converters() {
  provide_presentation_converter(save_and_run_converter);
  provide_converter(BuiltinRow::SaveAs, save_as_converter);
  provide_converter(BuiltinRow::HotlistWriter, hotlist_converter);
  provide_converter(BuiltinRow::ExecWriter, exec_converter);
}

}  // namespace brivna::retrieval
