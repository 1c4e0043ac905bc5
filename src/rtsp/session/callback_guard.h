// The driver's callbacks run inside the media library, which runs inside the owner's select pass, which runs
// inside the host. An exception from a handler, the subclass or an allocation must not unwind through them:
// the callback's work is lost and the session goes on, or falls silent for the owner's supervision to see.
#ifndef CORVANE_RTSP_SESSION_CALLBACK_GUARD_H_
#define CORVANE_RTSP_SESSION_CALLBACK_GUARD_H_

namespace rtsp_session {

template <typename Work>
void Guarded(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace rtsp_session

#endif  // CORVANE_RTSP_SESSION_CALLBACK_GUARD_H_
