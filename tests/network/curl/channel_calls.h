// What a channel's three callbacks received, for the channel and tunnel tests.
#ifndef CORVANE_TESTS_NETWORK_CURL_CHANNEL_CALLS_H_
#define CORVANE_TESTS_NETWORK_CURL_CHANNEL_CALLS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "network/curl/http_channel.h"

namespace corvane::test {

struct ChannelCalls {
  struct Failure {
    std::uint16_t code;
    std::string text;
  };

  ipcam::HeaderCallback Header() {
    return [this](const char* line, std::size_t length) {
      headers.emplace_back(line, length);
      return true;
    };
  }
  ipcam::DataCallback Data() {
    return [this](const char* bytes, std::size_t length) {
      data.emplace_back(bytes, length);
      if (on_data) on_data();
      return data_result;
    };
  }
  ipcam::CompletionCallback Completion() {
    return [this](std::uint16_t code, const char* text, std::size_t length) {
      failures.push_back({code, std::string(text, length)});
      if (on_failure) on_failure();
      return failure_result;
    };
  }

  // Everything the data callback received, in one text.
  std::string Received() const {
    std::string all;
    for (const std::string& piece : data) all += piece;
    return all;
  }
  // The streaming kinds end an accepted transfer with a single 0 byte; the plain kind hands the body whole.
  bool Ended() const { return !failures.empty() || (!data.empty() && data.back().ends_with('\0')); }

  std::vector<std::string> headers;
  std::vector<std::string> data;
  std::vector<Failure> failures;
  bool data_result = false;
  bool failure_result = false;
  std::function<void()> on_data;     // runs inside the data callback
  std::function<void()> on_failure;  // runs inside the completion callback
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_CURL_CHANNEL_CALLS_H_
