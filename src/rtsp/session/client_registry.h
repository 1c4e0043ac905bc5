// The process-wide map from RTSP client to the session driver that made it.
//
// The library's reply callbacks are plain functions that receive only the client; each finds its driver
// here. A client that is not (or no longer) registered has no driver: its replies touch nothing. Built empty
// on first use, destroyed when the library unloads; used on the processing-loop thread only, without a lock.
#ifndef CORVANE_RTSP_SESSION_CLIENT_REGISTRY_H_
#define CORVANE_RTSP_SESSION_CLIENT_REGISTRY_H_

#include <cstdint>

class DovraRtspCommandHandler;

namespace transport {
class TransportRTSPClient;
}  // namespace transport

namespace rtsp_session {

// The driver of the client, or null.
DovraRtspCommandHandler* FindDriver(const transport::TransportRTSPClient* client);
// Registers the client unless it is already registered (an existing entry is not replaced).
void RegisterClient(const transport::TransportRTSPClient* client, DovraRtspCommandHandler* driver);
void UnregisterClient(const transport::TransportRTSPClient* client);
// Walks the entries in key order and erases the first whose driver runs the same camera stream; a driver
// that replaced another without closing it leaves such an entry behind.
void DropEntryOfStream(std::uint32_t device_number, std::uint32_t channel, std::uint32_t stream_index);

}  // namespace rtsp_session

#endif  // CORVANE_RTSP_SESSION_CLIENT_REGISTRY_H_
