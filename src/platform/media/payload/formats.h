// The payload formats that CreateDepacketizer chooses from; each is defined in its own file.
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_FORMATS_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_FORMATS_H_

#include <memory>

#include "platform/media/payload/depacketizer.h"

namespace media {

std::unique_ptr<Depacketizer> MakeH264Depacketizer(const PayloadFormat& format);          // RFC 6184
std::unique_ptr<Depacketizer> MakeH265Depacketizer(const PayloadFormat& format);          // RFC 7798
std::unique_ptr<Depacketizer> MakeJpegDepacketizer(const PayloadFormat& format);          // RFC 2435
std::unique_ptr<Depacketizer> MakeMp4vEsDepacketizer(const PayloadFormat& format);        // RFC 6416
std::unique_ptr<Depacketizer> MakeMetadataDepacketizer(const PayloadFormat& format);      // frames by marker
std::unique_ptr<Depacketizer> MakeMpeg4GenericDepacketizer(const PayloadFormat& format);  // RFC 3640
std::unique_ptr<Depacketizer> MakeSampleBlockDepacketizer(const PayloadFormat& format);   // RFC 3551

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_FORMATS_H_
