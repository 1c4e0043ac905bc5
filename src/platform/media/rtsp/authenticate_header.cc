#include "platform/media/rtsp/authenticate_header.h"

namespace media {

std::string_view Challenge::Param(std::string_view name) const {
  const auto found = params.find(name);
  return found == params.end() ? std::string_view() : std::string_view(found->second);
}

namespace {

// Reads the auth-param grammar left to right; every read stays inside the text.
class ParamCursor {
 public:
  explicit ParamCursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  std::size_t position() const { return at_; }
  void Rewind(std::size_t position) { at_ = position; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[at_])) ++at_;
  }
  void SkipSeparators() {
    while (!AtEnd() && (IsBlank(text_[at_]) || text_[at_] == ',')) ++at_;
  }
  bool Take(char c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  std::string_view Token() {
    const std::size_t begin = at_;
    while (!AtEnd() && IsTokenChar(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
  }
  // An unquoted value. RFC 7235 allows a token only; cameras also send "/", "+", "@" or "=" unquoted, so
  // the value runs to the next comma or blank.
  std::string_view Bare() {
    const std::size_t begin = at_;
    while (!AtEnd() && text_[at_] != ',' && !IsBlank(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
  }
  void Skip() {
    if (!AtEnd()) ++at_;
  }
  // A quoted-string, the opening quote already seen; an unterminated one runs to the end of the text.
  std::string Quoted() {
    std::string value;
    while (!AtEnd() && text_[at_] != '"') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value += text_[at_++];
    }
    Take('"');
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads "name=value" pairs into `challenge` until a name without "=" (the next scheme) or the end.
void ReadParams(ParamCursor& cursor, Challenge& challenge) {
  while (true) {
    cursor.SkipSeparators();
    const std::size_t before = cursor.position();
    const std::string_view name = cursor.Token();
    cursor.SkipBlanks();
    if (name.empty() || !cursor.Take('=')) {
      cursor.Rewind(before);
      return;
    }
    cursor.SkipBlanks();
    std::string value = cursor.Take('"') ? cursor.Quoted() : std::string(cursor.Bare());
    if (challenge.params.size() < kMaxChallengeParams) challenge.params.emplace(std::string(name), std::move(value));
  }
}

}  // namespace

std::vector<Challenge> ParseChallenges(std::string_view value) {
  std::vector<Challenge> challenges;
  ParamCursor cursor(value);
  while (true) {
    cursor.SkipSeparators();
    if (cursor.AtEnd()) break;
    const std::string_view scheme = cursor.Token();
    if (scheme.empty()) {
      cursor.Skip();  // a stray character where a scheme should start
      continue;
    }
    Challenge challenge{std::string(scheme), {}};
    ReadParams(cursor, challenge);
    if (challenges.size() < kMaxChallenges) challenges.push_back(std::move(challenge));
  }
  return challenges;
}

std::vector<Challenge> ParseChallenges(const HeaderList& headers) {
  std::vector<Challenge> challenges;
  for (std::string_view value : headers.FindAll("WWW-Authenticate")) {
    for (Challenge& challenge : ParseChallenges(value)) {
      if (challenges.size() < kMaxChallenges) challenges.push_back(std::move(challenge));
    }
  }
  return challenges;
}

}  // namespace media
