#include "platform/ptypes/datetime.h"

#include "platform/clock.h"

namespace pt {

datetime now(bool /*utc*/) { return kUnixEpoch + corvane::clock::WallNs() / 1'000'000; }

datetime utodatetime(std::time_t t) { return kUnixEpoch + static_cast<datetime>(t) * 1000; }

void psleep(unsigned milliseconds) { corvane::clock::Sleep(static_cast<std::int64_t>(milliseconds) * 1'000'000); }

}  // namespace pt
