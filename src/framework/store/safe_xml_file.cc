#include "framework/store/safe_xml_file.h"

#include <fcntl.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/store/busy_file_name_lock.h"
#include "framework/store/document_error.h"
#include "framework/util/utf8.h"

namespace {

constexpr std::string_view kPendingSuffix = ".pending";

std::string PendingName(const std::string& file_name) { return file_name + std::string(kPendingSuffix); }

// "<prefix><errno> - <message>", read from errno at the call.
std::string ErrnoText(std::string_view prefix) {
  const int error = errno;
  return std::string(prefix) + std::to_string(error) + " - " + std::generic_category().message(error);
}

// Writes the text as the pending file's whole content and forces it to the disk; the error text, if any.
std::optional<std::string> WritePendingFile(const std::string& pending, std::string_view text) {
  const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoText("create error ");

  std::optional<std::string> error;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) error = ErrnoText("write error ");
      break;
    }
  }
  // A full disk may only show when the data reaches it, so a failed fsync is a failed write too.
  if (!error && ::fsync(fd) != 0) error = ErrnoText("write error ");
  if (::close(fd) != 0 && !error) error = ErrnoText("close error ");
  if (!error && written < text.size()) {
    error = "only wrote " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes";
  }
  return error;
}

// The file work of a save, under the caller's name lock: the error text, if any.
std::optional<std::string> ReplaceFile(const std::string& file_name, std::string_view text) {
  const std::string pending = PendingName(file_name);
  if (std::optional<std::string> error = WritePendingFile(pending, text)) {
    ::unlink(pending.c_str());
    return error;
  }
  // A pending file that has vanished was taken by another process saving the same file: its rename put a
  // complete copy in place.
  if (std::rename(pending.c_str(), file_name.c_str()) != 0 && errno != ENOENT) {
    return ErrnoText("Failed to rename .xml.pending to .xml file ");
  }
  return std::nullopt;
}

}  // namespace

bool SafeLoadXmlDocument(TiXmlDocument& document, const std::string& file_name) {
  const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileName(file_name);
  const std::string pending = PendingName(file_name);
  // A cut copy may still parse (the declaration alone does), so a pending copy counts only with its root.
  if (document.LoadFile(pending) && document.RootElement() != nullptr) {
    std::rename(pending.c_str(), file_name.c_str());
    return true;
  }
  document.Clear();
  document.ClearError();
  if (document.LoadFile(file_name)) return true;
  document.Clear();
  return false;
}

bool SafeSaveXmlDocument(TiXmlDocument& document, const std::string& file_name) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  // The file declares no encoding and is read back as UTF-8.
  const std::string text = ValidUtf8(std::string_view(printer.CStr(), printer.Size()));

  const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileName(file_name);
  if (std::optional<std::string> error = ReplaceFile(file_name, text)) {
    SetFileError(document, *error);
    return false;
  }
  return true;
}

tinyxml2::XMLError SafeLoadXml2Document(tinyxml2::XMLDocument& document, const std::string& file_name) {
  const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileNameXml2(file_name);
  const std::string pending = PendingName(file_name);
  if (document.LoadFile(pending.c_str()) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr) {
    std::rename(pending.c_str(), file_name.c_str());
    return tinyxml2::XML_SUCCESS;
  }
  const tinyxml2::XMLError result = document.LoadFile(file_name.c_str());
  if (result != tinyxml2::XML_SUCCESS) document.DeleteChildren();
  return result;
}

tinyxml2::XMLError SafeSaveXml2Document(tinyxml2::XMLDocument& document, const std::string& file_name) {
  tinyxml2::XMLPrinter printer(nullptr, /*compact=*/false);
  document.Print(&printer);
  // CStrSize counts the terminating NUL, which the file does not hold.
  const std::string_view text(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));

  const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileNameXml2(file_name);
  if (std::optional<std::string> error = ReplaceFile(file_name, text)) {
    SetFileError(document, *error);
    return document.ErrorID();
  }
  return tinyxml2::XML_SUCCESS;
}
