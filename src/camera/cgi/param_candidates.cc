#include "camera/cgi/param_candidates.h"

namespace corvane::candidates {
namespace {

std::string StreamPrefix(std::uint32_t c, std::uint32_t s) {
  return "videoin_c" + std::to_string(c) + "_s" + std::to_string(s) + "_";
}

// A stream setting of one codec, then the dotted names that older firmware shares among its codecs.
Names CodecSetting(std::uint32_t c, std::uint32_t s, std::string_view codec, std::string_view word) {
  const std::string dotted = "video." + std::string(word);
  return {StreamPrefix(c, s) + std::string(codec) + "_" + std::string(word), dotted, dotted + "." + std::to_string(c)};
}

Names AccessName(std::string_view protocol, std::uint32_t c, std::uint32_t s, bool severalChannels) {
  const std::string base = "network_" + std::string(protocol) + "_";
  if (severalChannels) return {base + "c" + std::to_string(c) + "_s" + std::to_string(s) + "_accessname"};
  return {base + "s" + std::to_string(s) + "_accessname"};
}

}  // namespace

std::optional<std::string> Value(const CameraParams& params, const Names& names) {
  CameraParams::const_iterator found;
  if (!FindParam(params, names, found)) return std::nullopt;
  return found->second;
}

std::vector<std::string_view> ListFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(',', start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

Names CodecType(std::uint32_t c, std::uint32_t s) { return {StreamPrefix(c, s) + "codectype"}; }

Names Resolution(std::uint32_t c, std::uint32_t s) {
  return {StreamPrefix(c, s) + "resolution", "video.resolution", "video.size", "video.size." + std::to_string(c)};
}

Names MaxFrame(std::uint32_t c, std::uint32_t s, std::string_view codec) {
  return CodecSetting(c, s, codec, "maxframe");
}

Names Quant(std::uint32_t c, std::uint32_t s, std::string_view codec) { return CodecSetting(c, s, codec, "quant"); }

Names RateControlMode(std::uint32_t c, std::uint32_t s, std::string_view codec) {
  return {StreamPrefix(c, s) + std::string(codec) + "_ratecontrolmode"};
}

Names Image(std::uint32_t c, std::string_view word) {
  const std::string name(word);
  return {"image_c" + std::to_string(c) + "_" + name, "image." + name, "image." + name + "." + std::to_string(c)};
}

Names Watermark(std::uint32_t c) { return {"videoin.c" + std::to_string(c) + ".enablewatermark"}; }

Names RtspAccessName(std::uint32_t c, std::uint32_t s, bool severalChannels) {
  return AccessName("rtsp", c, s, severalChannels);
}

Names HttpAccessName(std::uint32_t c, std::uint32_t s, bool severalChannels) {
  return AccessName("http", c, s, severalChannels);
}

Names RtspAuthentication() { return {"network_rtsp_authmode", "security.enablertspauth", "security_enablertspauth"}; }

Names RtspPort() { return {"network_rtsp_port"}; }

}  // namespace corvane::candidates
