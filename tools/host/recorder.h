// What corvane-host records: every video and audio record that the plug-in hands over, written as it
// arrives to one file per stream, in a folder of the user's.
//
//   device<D>-input<I>-stream<S>.h264    H.264, Annex-B elementary stream
//   device<D>-input<I>-stream<S>.h265    H.265, Annex-B elementary stream
//   device<D>-input<I>-stream<S>.mjpeg   JPEG images back to back (an MJPEG stream)
//   device<D>-input<I>-stream<S>.m4v     MPEG-4 Visual elementary stream
//   device<D>-input<I>-stream<S>.ul      audio, G.711 mu-law, raw
//
// D, I and S come from the record's address word (device byte, channel byte, stream index; audio carries
// its input number + 16 in the channel byte); the extension from its format word. No name is ever built
// from text a camera sent. The folder is made with mode 0700 when missing; an existing one must be empty,
// a directory of the user's, and writable by nobody else. Files are made with mode 0600 and never replace
// one that is there.
//
// A video file starts at its stream's first key frame (frame type 1), so that it decodes from its first
// byte; frames before it are counted, not written. A frame that does not begin as its format requires
// (a start code, a JPEG start of image), or one of a format this host does not record, is counted and
// not written. Every problem is reported once per file through the reporter, and the file's recording
// stops at the first failed write; nothing is ignored.
//
// Threads: Take runs on the plug-in's calling thread; the other calls may come from any thread.
#ifndef CORVANE_TOOLS_HOST_RECORDER_H_
#define CORVANE_TOOLS_HOST_RECORDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host_records.h"
#include "host/unique_fd.h"

namespace corvane::host {

struct RecordedStream {
  std::string file;    // the name inside the folder; for a format not recorded, a name and the format word
  std::string format;  // "H.264", "G.711 mu-law", ...; empty for a format this host does not record
  bool video = false;
  std::uint64_t frames = 0;            // written
  std::uint64_t bytes = 0;             // written
  std::uint64_t before_key_frame = 0;  // video frames before the first key frame, not written
  std::uint64_t rejected = 0;          // frames not written: unknown format, wrong leading bytes, or after a failure
  bool failed = false;                 // the file could not be made or written
};

struct MediaFormat;  // a row of the format table

class Recorder {
 public:
  using Reporter = std::function<void(const std::string& problem)>;

  // Makes or checks the folder (see above). On failure returns null and sets *error to one line.
  static std::unique_ptr<Recorder> Open(const std::string& folder, Reporter reporter, std::string* error);
  ~Recorder();  // Close
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::string& folder() const { return folder_; }

  // Takes one video (kind 1) or audio (kind 2) record with its frame bytes; other kinds are ignored.
  void Take(const HostRecord& record, std::string_view frame);
  // Closes every file, reporting a close that fails; Take writes nothing afterwards.
  void Close();

  // The streams seen so far, in the order of their names.
  std::vector<RecordedStream> Streams() const;
  std::uint64_t VideoFrames() const;  // written, over all streams
  bool HadProblems() const;

 private:
  struct Stream {
    RecordedStream shown;
    UniqueFd fd;
    bool reported = false;  // one problem line per file
  };
  Recorder(std::string folder, UniqueFd directory, Reporter reporter);
  Stream& StreamOf(const HostRecord& record, const MediaFormat* format);
  void Write(Stream& stream, std::string_view frame);
  void Problem(Stream& stream, const std::string& text);

  const std::string folder_;
  const UniqueFd directory_;
  const Reporter reporter_;

  mutable std::mutex mutex_;
  bool closed_ = false;
  bool problems_ = false;
  std::map<std::string, Stream> streams_;  // by file name
};

// "device1-input0-stream0.h264: H.264, 250 frames, 1843200 bytes", with the frames not written, if any.
std::string Summary(const RecordedStream& stream);

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_RECORDER_H_
