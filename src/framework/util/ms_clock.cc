#include "framework/util/ms_clock.h"

#include "platform/clock.h"

std::uint32_t NowMs() {
  const std::int64_t ns = corvane::clock::SteadyNs();
  const auto seconds = static_cast<std::uint32_t>(ns / 1'000'000'000);
  const auto milliseconds = static_cast<std::uint32_t>(ns % 1'000'000'000 / 1'000'000);
  return seconds * 1000u + milliseconds;
}

bool HasElapsed(std::uint32_t start, std::uint32_t limit) { return NowMs() - start >= limit; }

std::int32_t ElapsedAndReset(std::uint32_t& t) {
  const std::uint32_t now = NowMs();
  const auto elapsed = static_cast<std::int32_t>(now - t);
  t = now;
  return elapsed;
}
