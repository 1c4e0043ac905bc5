// Wall-clock time in the form the rest of the plug-in expects from its platform: milliseconds since
// 0001-01-01T00:00:00, UTC.
#ifndef CORVANE_PLATFORM_PTYPES_DATETIME_H_
#define CORVANE_PLATFORM_PTYPES_DATETIME_H_

#include <cstdint>
#include <ctime>

namespace pt {

using datetime = std::int64_t;

// Milliseconds from 0001-01-01 to 1970-01-01.
inline constexpr datetime kUnixEpoch = 62135596800000LL;

// Now, read through the plug-in's clock (platform/clock.h). Only UTC is offered.
datetime now(bool utc = true);

// The time_t value t as a datetime.
datetime utodatetime(std::time_t t);

// Sleeps for the given milliseconds, or advances a test clock by them.
void psleep(unsigned milliseconds);

}  // namespace pt

#endif  // CORVANE_PLATFORM_PTYPES_DATETIME_H_
