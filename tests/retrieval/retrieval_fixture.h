// What the retrieval tests share: a fresh application context with scripted
// prompts and recorded status text, and a stream that records what it gets.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/app_context.h"
#include "retrieval/load_status.h"
#include "retrieval/names/anchor.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/stream.h"
#include "retrieval/transfer_state.h"
#include "test_support.h"

namespace brivna::test {

class RecordingStream : public retrieval::Stream {
 public:
  explicit RecordingStream(std::string* out = nullptr,
                           retrieval::LoadStatus status = retrieval::LoadStatus::done,
                           std::string* log = nullptr, std::string name = {})
      : out_(out), status_(status), log_(log), name_(std::move(name)) {}
  ~RecordingStream() override {
    if (log_) *log_ += "free " + name_ + ";";
  }
  retrieval::LoadStatus abort() override {
    if (log_) *log_ += "abort " + name_ + ";";
    return status_;
  }
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    if (out_) out_->append(data, length);
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "RecordingStream"; }

 private:
  std::string* out_;
  retrieval::LoadStatus status_;
  std::string* log_;
  std::string name_;
};

class RetrievalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::reset_app_context();
    retrieval::reset_transfer_state();
    retrieval::transfer_state().progress_interval_ms = 0;
    platform::app().prompt = &prompt;
    platform::app().status = &status;
    platform::app().view_load_ended = [this] { ++loads_ended; };
  }
  void TearDown() override {
    platform::reset_app_context();
    retrieval::reset_transfer_state();
  }
  platform::ScriptedPrompt prompt;
  platform::RecordingStatus status;
  int loads_ended = 0;
};

// An anchor of its own, outside the anchor table.
struct TestAnchor : retrieval::Anchor {
  explicit TestAnchor(const std::string& a) {
    address = a;
    physical_address = a;
  }
};

// Waits (up to 5 s) for a file that another process makes.
inline bool wait_for_file(const std::string& path) {
  return wait_for([&path] { return std::filesystem::exists(path); });
}

}  // namespace brivna::test
