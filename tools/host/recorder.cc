/*
 * Writes the media frames that the plug-in delivers into one file per stream, in a folder that
 * must be empty at the start. Take finds the stream from the record's address and format, checks
 * how the frame begins, makes the file at the first frame that can start it, and appends the
 * bytes. Frames that are not written are counted, and each stream reports its first problem only.
 * One mutex guards the streams and flags, so Take may run on several threads while another asks
 * for the counts. After Close, Take does nothing.
 */
#include "host/recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

namespace corvane::host {

// A format this host records: which records carry it, and the file they go to.
struct MediaFormat {
  std::uint64_t kind;
  std::uint64_t bits;  // the codec's bits under kMediaFormatBase in the record's format word
  const char* name;
  const char* extension;
  std::span<const std::string_view> leading;  // empty: any bytes
};

namespace {

constexpr std::uint8_t kKeyFrame = 1;
constexpr std::uint32_t kAudioChannelOffset = 16;  // audio address words carry the input number + 16

// Leading bytes that a frame of a format must begin with; any one of them will do.
constexpr std::string_view kAnnexB[] = {std::string_view("\0\0\0\1", 4), std::string_view("\0\0\1", 3)};
// The lengths are spelled out because these texts begin with a zero byte, at which a plain literal
// would end. Annex B needs both its forms: 00 00 00 01 does not begin with 00 00 01.
constexpr std::string_view kStartCode[] = {std::string_view("\0\0\1", 3)};
constexpr std::string_view kStartOfImage[] = {"\xFF\xD8"};

// Under the bare base come H.265, which has no format bit of its own, and the older streams' mu-law audio.
constexpr MediaFormat kFormats[] = {
    {kHostRecordVideo, 0x40, "H.264", "h264", kAnnexB},        // access units, each with its start codes
    {kHostRecordVideo, 0x00, "H.265", "h265", kAnnexB},        // likewise
    {kHostRecordVideo, 0x08, "JPEG", "mjpeg", kStartOfImage},  // one whole image a frame
    {kHostRecordVideo, 0x20, "MPEG-4", "m4v", kStartCode},     // VOPs, the configuration before key frames
    {kHostRecordAudio, 0x80, "G.711 mu-law", "ul", {}},        // every audio handler of the RTSP path
    {kHostRecordAudio, 0x00, "G.711 mu-law", "ul", {}},        // the older framed streams
};

const MediaFormat* FormatOf(std::uint64_t kind, std::uint64_t format) {
  for (const MediaFormat& known : kFormats) {
    // The whole format word must match, so a word with one more bit set is a format not recorded.
    if (known.kind == kind && format == (kMediaFormatBase | known.bits)) return &known;
  }
  return nullptr;
}

bool BeginsAsRequired(const MediaFormat& format, std::string_view frame) {
  if (frame.empty()) return false;
  if (format.leading.empty()) return true;
  return std::any_of(format.leading.begin(), format.leading.end(),
                     [&](std::string_view leading) { return frame.starts_with(leading); });
}

std::string ErrorText(int error) {
  const char* text = strerrordesc_np(error);  // thread-safe, unlike strerror
  return text != nullptr ? text : "error " + std::to_string(error);
}

// device<D>-input<I>-stream<S>, from the address word alone.
std::string BaseName(const HostRecord& record) {
  const auto address = static_cast<std::uint32_t>(record.source);
  std::uint32_t input = address & 0xFF;
  if (record.kind == kHostRecordAudio && input >= kAudioChannelOffset) input -= kAudioChannelOffset;
  return "device" + std::to_string((address >> 8) & 0xFF) + "-input" + std::to_string(input) + "-stream" +
         std::to_string(address >> 28);
}

// Empty when the folder holds nothing but "." and "..".
std::string FolderProblem(int directory) {
  struct stat status;
  if (fstat(directory, &status) != 0) return ErrorText(errno);
  if (status.st_uid != geteuid()) return "it belongs to another user";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others than its owner may write in it";
  // fdopendir takes over the descriptor and closedir closes it, so the listing works on a
  // duplicate and the recorder keeps its own.
  const int listing = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return ErrorText(errno);
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    // Saved first, since close may change errno.
    const int error = errno;
    close(listing);
    return ErrorText(error);
  }
  std::string problem;
  while (const dirent* entry = readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      problem = "it is not empty; record into a new folder";
      break;
    }
  }
  closedir(entries);
  return problem;
}

}  // namespace

std::unique_ptr<Recorder> Recorder::Open(const std::string& folder, Reporter reporter, std::string* error) {
  const std::string what = "recording folder " + folder + ": ";
  // A folder that exists already is accepted here and judged by FolderProblem; a new one is open
  // to its owner only.
  if (mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    *error = what + ErrorText(errno);
    return nullptr;
  }
  // The checks and the later openat calls all use this descriptor, so the files land in the very
  // folder that was examined, even if the path is renamed meanwhile.
  UniqueFd directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) {
    *error = what + ErrorText(errno);
    return nullptr;
  }
  if (const std::string problem = FolderProblem(directory.get()); !problem.empty()) {
    *error = what + problem;
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(folder, std::move(directory), std::move(reporter)));
}

Recorder::Recorder(std::string folder, UniqueFd directory, Reporter reporter)
    : folder_(std::move(folder)), directory_(std::move(directory)), reporter_(std::move(reporter)) {}

Recorder::~Recorder() { Close(); }

void Recorder::Take(const HostRecord& record, std::string_view frame) {
  if (record.kind != kHostRecordVideo && record.kind != kHostRecordAudio) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;
  const MediaFormat* format = FormatOf(record.kind, record.format);
  // Looked up before the format is judged, so that a format not recorded also has an entry for its
  // counts and its one report.
  Stream& stream = StreamOf(record, format);
  if (format == nullptr) {
    ++stream.shown.rejected;
    return Problem(stream, stream.shown.file + ": a format this host does not record; not written");
  }
  // After a file error the stream stays shut: further frames are only counted, and no second file
  // is tried.
  if (stream.shown.failed) {
    ++stream.shown.rejected;
    return;
  }
  if (!BeginsAsRequired(*format, frame)) {
    ++stream.shown.rejected;
    return Problem(
        stream, stream.shown.file + ": a frame that does not begin as " + format->name + " requires was not written");
  }
  // The file is made with the first frame it can hold, so a stream that never gets that far leaves
  // no empty file. Video waits for a key frame, because a decoder cannot start on a frame that
  // refers to earlier ones; audio starts at once.
  if (!stream.fd.valid()) {
    if (record.kind == kHostRecordVideo && record.frame_type != kKeyFrame) {
      ++stream.shown.before_key_frame;
      return;
    }
    stream.fd = UniqueFd(openat(directory_.get(), stream.shown.file.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!stream.fd.valid()) {
      stream.shown.failed = true;
      ++stream.shown.rejected;
      return Problem(stream, "cannot make " + folder_ + "/" + stream.shown.file + ": " + ErrorText(errno));
    }
  }
  Write(stream, frame);
}

void Recorder::Write(Stream& stream, std::string_view frame) {
  for (std::size_t done = 0; done < frame.size();) {
    const ssize_t n = write(stream.fd.get(), frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before the descriptor is closed. A write that returns 0 sets no errno and counts as
      // an I/O error, or the loop could go round forever.
      const int error = n < 0 ? errno : EIO;
      stream.shown.failed = true;
      ++stream.shown.rejected;
      stream.fd.Close();
      // What was written of this frame stays: the file ends with a cut frame, which decoders skip.
      return Problem(stream, "cannot write " + folder_ + "/" + stream.shown.file + ": " + ErrorText(error));
    }
    done += static_cast<std::size_t>(n);
    stream.shown.bytes += static_cast<std::uint64_t>(n);
  }
  // Counts whole frames only, while bytes also holds the part of a frame that was cut by an error.
  ++stream.shown.frames;
}

void Recorder::Close() {
  std::lock_guard lock(mutex_);
  // A second call does nothing, so the destructor may follow an explicit Close.
  if (closed_) return;
  closed_ = true;
  for (auto& [key, stream] : streams_) {
    // Some file systems report a failed write only at close, so the result counts as a problem of
    // the stream.
    if (stream.fd.valid() && !stream.fd.Close()) {
      stream.shown.failed = true;
      Problem(stream, "cannot close " + folder_ + "/" + stream.shown.file + ": " + ErrorText(errno));
    }
  }
}

// The streams are told apart by their file names: the address word and the format's extension, or, for a
// format not recorded, the format word itself.
Recorder::Stream& Recorder::StreamOf(const HostRecord& record, const MediaFormat* format) {
  std::string file = BaseName(record);
  if (format != nullptr) {
    file += std::string(".") + format->extension;
  } else {
    char word[48];
    std::snprintf(word, sizeof word, " (%s format 0x%" PRIx64 ")", record.kind == kHostRecordVideo ? "video" : "audio",
                  record.format);
    file += word;
  }
  // The map keeps its own copy of the name, so the move below is harmless. Both mu-law formats of
  // one address give the same .ul name and therefore share one stream.
  auto [found, made] = streams_.try_emplace(file);
  Stream& stream = found->second;
  if (made) {
    stream.shown.file = std::move(file);
    stream.shown.video = record.kind == kHostRecordVideo;
    if (format != nullptr) stream.shown.format = format->name;
  }
  return stream;
}

// Runs with the mutex held, so the reporter must not call back into the recorder. A thousand bad
// frames in one stream give one line, but each sets problems_.
void Recorder::Problem(Stream& stream, const std::string& text) {
  problems_ = true;
  if (stream.reported) return;
  stream.reported = true;
  if (reporter_) reporter_(text);
}

// Returns copies taken under the lock, so the caller can print them while recording goes on.
std::vector<RecordedStream> Recorder::Streams() const {
  std::vector<RecordedStream> streams;
  std::lock_guard lock(mutex_);
  for (const auto& [file, stream] : streams_) streams.push_back(stream.shown);
  return streams;
}

std::uint64_t Recorder::VideoFrames() const {
  std::lock_guard lock(mutex_);
  std::uint64_t frames = 0;
  for (auto& [file, stream] : streams_) {
    // Frames held back before a key frame or rejected are not in this count; zero means no video
    // was written whole.
    if (stream.shown.video) frames += stream.shown.frames;
  }
  return frames;
}

bool Recorder::HadProblems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

// Leaves out what is zero: "device1-input0-stream0.h264: H.264, 250 frames, 90000 bytes, 3 before
// the first key frame not written".
std::string Summary(const RecordedStream& stream) {
  std::string text = stream.file + ": " + (stream.format.empty() ? "a format not recorded" : stream.format) + ", " +
                     std::to_string(stream.frames) + " frames, " + std::to_string(stream.bytes) + " bytes";
  if (stream.before_key_frame != 0) {
    text += ", " + std::to_string(stream.before_key_frame) + " before the first key frame not written";
  }
  if (stream.rejected != 0) text += ", " + std::to_string(stream.rejected) + " not written";
  if (stream.failed) text += ", failed";
  return text;
}

}  // namespace corvane::host
