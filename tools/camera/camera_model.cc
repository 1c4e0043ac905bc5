/*
 * Parses the text of a camera model into a CameraModel and serves the models built into the
 * program. ParseModel() hands the text to a ModelReader, which drops blank and comment lines,
 * reads the header and then one section after another, all moving the same line index forward. An
 * "extends" line makes a second reader parse the base model, whose result becomes the starting
 * point that the later lines change. Errors go up as text through the error pointer, and each
 * level puts its line or model name in front.
 */
#include "camera/camera_model.h"

#include <charconv>
#include <map>
#include <utility>

#include "camera/built_in_models.h"

namespace corvane::camera_sim {
namespace {

// "extends" chains are short; a longer one is a loop.
constexpr int kMaxExtendsDepth = 8;
// A section variable takes at most this many values, so a typo cannot make a million parameters.
constexpr std::size_t kMaxVariableValues = 64;
// Bounds the model as a whole, including what it takes from its base. The limit on values alone
// would not do, since several variables multiply: three of 64 values make 262144 combinations.
constexpr std::size_t kMaxParameters = 100000;

// The text is a view into the model's text, which must outlive it. The number counts blank and
// comment lines too, so that it matches the line an editor shows.
struct Line {
  int number = 0;
  std::string_view text;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first word and the rest, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  text = Trim(text);
  const std::size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), Trim(text.substr(end))};
}

// Model, user and list names are written like parameter names.
bool IsName(std::string_view text) { return IsParameterName(text); }

// The whole text must be one decimal number that fits an int. A minus sign is accepted; a plus
// sign, blanks, trailing characters and empty text give none.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string At(const Line& line, std::string_view message) {
  return "line " + std::to_string(line.number) + ": " + std::string(message);
}

// A variable of a parameters section: "c=0..3" (a range) or "codec=h264,mjpeg" (a list).
struct Variable {
  std::string name;
  // Kept as text for a range too; Substitute() turns a value back into a number when it has to add
  // to it.
  std::vector<std::string> values;
};

std::optional<Variable> ParseVariable(std::string_view text, std::string* error) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    *error = "a section variable is written name=first..last or name=a,b,c";
    return std::nullopt;
  }
  Variable variable{std::string(text.substr(0, equals)), {}};
  for (const char c : variable.name) {
    if (c < 'a' || c > 'z') {
      *error = "a section variable's name is lower-case letters";
      return std::nullopt;
    }
  }
  const std::string_view values = text.substr(equals + 1);
  // Looked for before commas, so text with ".." in it is taken as a range, even where a list was
  // meant.
  if (const std::size_t dots = values.find(".."); dots != std::string_view::npos) {
    const auto first = ParseInt(values.substr(0, dots));
    const auto last = ParseInt(values.substr(dots + 2));
    // Both ends count, so the difference is one less than the number of values: 0..63 passes with
    // 64 values and 0..64 is refused. The ends are compared before they are subtracted, and one
    // value, as in 5..5, is a valid range.
    if (!first || !last || *first > *last || static_cast<std::size_t>(*last - *first) >= kMaxVariableValues) {
      *error = "a range is first..last, with at most 64 values";
      return std::nullopt;
    }
    for (int value = *first; value <= *last; ++value) variable.values.push_back(std::to_string(value));
    return variable;
  }
  std::string_view rest = values;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the length is npos, which takes the rest of the text as the last value.
    const std::string_view value = rest.substr(0, comma);
    if (!IsName(value)) {
      *error = "a list's values are names, separated by \",\"";
      return std::nullopt;
    }
    variable.values.emplace_back(value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (variable.values.size() > kMaxVariableValues) {
    *error = "a list has at most 64 values";
    return std::nullopt;
  }
  return variable;
}

// Replaces "{name}" and "{name+N}" by the variable's value (plus N, for a number).
std::optional<std::string> Substitute(std::string_view text, const std::map<std::string, std::string>& values,
                                      std::string* error) {
  // Built from left to right, and inserted values are not searched for placeholders again. With
  // c=2, "c{c}_n{c+1}" appends "c", "2", "_n" and then 2 + 1, which gives "c2_n3".
  std::string result;
  while (true) {
    const std::size_t open = text.find('{');
    result.append(text.substr(0, open));
    if (open == std::string_view::npos) return result;
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      *error = "a \"{\" without its \"}\"";
      return std::nullopt;
    }
    const std::string_view placeholder = text.substr(open + 1, close - open - 1);
    const std::size_t plus = placeholder.find('+');
    // Without a plus sign the whole placeholder is the name, and it must match exactly, blanks
    // included. "{c-1}" therefore looks for a variable "c-1" and fails, while "{c+-1}" subtracts
    // one, because ParseInt() accepts the minus sign.
    const auto found = values.find(std::string(placeholder.substr(0, plus)));
    if (found == values.end()) {
      *error = "\"{" + std::string(placeholder) + "}\" names no variable of this section";
      return std::nullopt;
    }
    if (plus == std::string_view::npos) {
      result += found->second;
    } else {
      const auto base = ParseInt(found->second);
      const auto offset = ParseInt(placeholder.substr(plus + 1));
      if (!base || !offset) {
        *error = "\"{" + std::string(placeholder) + "}\" adds to a value that is not a number";
        return std::nullopt;
      }
      result += std::to_string(*base + *offset);
    }
    text.remove_prefix(close + 1);
  }
}

// Reads one model text. Read() moves the finished model out, and the records of names already seen
// are never cleared, so every text needs a reader of its own, as Extend() does for a base model.
class ModelReader {
 public:
  ModelReader(const ModelTextLookup& lookup, int depth) : lookup_(lookup), depth_(depth) {}

  std::optional<CameraModel> Read(std::string_view text, std::string* error) {
    const std::vector<Line> lines = SplitLines(text);
    std::size_t next = 0;
    if (!ReadHeader(lines, next, error)) return std::nullopt;
    // ReadHeader() and ReadSection() stop only at a line that begins with "[" or at the end, so
    // each turn starts on a section line. ReadSection() consumes at least that line, so the loop
    // ends.
    while (next < lines.size()) {
      if (!ReadSection(lines, next, error)) return std::nullopt;
    }
    return std::move(model_);
  }

 private:
  enum class SectionKind { kUsers, kParameters };

  static std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
      ++number;
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view trimmed = Trim(line);
      // Because empty lines are dropped here, the other methods can call front() on a trimmed line
      // without testing it first. A "#" starts a comment only as the first character that is not
      // blank; later in a line it belongs to the text.
      if (trimmed.empty() || trimmed.front() == '#') continue;
      // Stored untrimmed, because the blanks around a parameter's value are part of the value.
      lines.push_back({number, line});
    }
    return lines;
  }

  // "model NAME" first, then "extends NAME", "description TEXT" and "firmware current|legacy", each at
  // most once.
  bool ReadHeader(const std::vector<Line>& lines, std::size_t& next, std::string* error) {
    if (lines.empty()) {
      *error = "the model is empty: it begins with a \"model NAME\" line";
      return false;
    }
    // Each flag lets its key through once. A repeated key matches no branch with its flag set and
    // ends in the last one, as an unknown key does.
    bool named = false;
    bool described = false;
    bool extended = false;
    bool firmware_given = false;
    for (; next < lines.size() && Trim(lines[next].text).front() != '['; ++next) {
      const Line& line = lines[next];
      const auto [key, value] = SplitWord(line.text);
      if (!named && key != "model") {
        *error = At(line, "the model begins with a \"model NAME\" line");
        return false;
      }
      if (key == "model" && !named) {
        if (!IsName(value)) {
          *error = At(line, "a model's name is letters, digits, \"_\", \".\" and \"-\"");
          return false;
        }
        model_.name = value;
        named = true;
      } else if (key == "extends" && !extended) {
        if (!Extend(line, value, error)) return false;
        extended = true;
      } else if (key == "description" && !described) {
        // Held back until the header has been read, as the firmware is: Extend() replaces the
        // whole model, so a description written above the "extends" line would be lost if it were
        // stored there at once.
        description_ = value;
        described = true;
      } else if (key == "firmware" && !firmware_given && (value == "current" || value == "legacy")) {
        firmware_ = value == "legacy" ? Firmware::kLegacy : Firmware::kCurrent;
        firmware_given = true;
      } else if (key == "firmware" && !firmware_given) {
        *error = At(line, "a firmware line is \"firmware current\" or \"firmware legacy\"");
        return false;
      } else {
        *error =
            At(line, "\"" + std::string(key) + "\" is no header line here (model, extends, description, firmware)");
        return false;
      }
    }
    // Reached only when the very first line opens a section: another first line either sets the
    // name or returns. The index is then still 0 and names an existing line.
    if (!named) {
      *error = At(lines[next], "the model begins with a \"model NAME\" line");
      return false;
    }
    if (described) model_.description = description_;
    if (firmware_given) model_.firmware = firmware_;
    return true;
  }

  bool Extend(const Line& line, std::string_view base_name, std::string* error) {
    // Readers at depth 0 to 7 may extend, so a chain can have 8 bases. A model that extends itself
    // is not recognized as such, but the count stops it.
    if (depth_ >= kMaxExtendsDepth) {
      *error = At(line, "\"extends\" goes deeper than 8 models (a loop?)");
      return false;
    }
    // An empty lookup function is treated like one that does not know the name.
    const auto base_text = lookup_ ? lookup_(base_name) : std::nullopt;
    if (!base_text) {
      *error = At(line, "there is no model \"" + std::string(base_name) + "\" to extend");
      return false;
    }
    std::string base_error;
    auto base = ModelReader(lookup_, depth_ + 1).Read(*base_text, &base_error);
    if (!base) {
      *error = At(line, "model \"" + std::string(base_name) + "\": " + base_error);
      return false;
    }
    // Only the name survives the assignment below; users, parameters, description and firmware are
    // the base's until later lines override them.
    const std::string name = std::move(model_.name);
    model_ = std::move(*base);
    model_.name = name;
    return true;
  }

  // "[users]" or "[parameters VARIABLE...]" and its lines, up to the next section.
  bool ReadSection(const std::vector<Line>& lines, std::size_t& next, std::string* error) {
    const Line& header = lines[next++];
    const std::string_view title = Trim(header.text);
    if (title.back() != ']') {
      *error = At(header, "a section line is \"[users]\" or \"[parameters ...]\"");
      return false;
    }
    // The title begins with "[" and ends with "]", so it has at least two characters and the
    // subtraction does not wrap. A lone "[" was refused above.
    const auto [kind_name, variable_text] = SplitWord(title.substr(1, title.size() - 2));
    SectionKind kind;
    // Users take no variables: "[users c=0..3]" matches neither branch and is reported as no
    // section.
    if (kind_name == "users" && variable_text.empty()) {
      kind = SectionKind::kUsers;
    } else if (kind_name == "parameters") {
      kind = SectionKind::kParameters;
    } else {
      *error = At(header, "\"" + std::string(kind_name) + "\" is no section (users, parameters)");
      return false;
    }
    std::vector<Variable> variables;
    std::string_view rest = variable_text;
    while (!rest.empty()) {
      const auto [word, after] = SplitWord(rest);
      std::string variable_error;
      auto variable = ParseVariable(word, &variable_error);
      if (!variable) {
        *error = At(header, variable_error);
        return false;
      }
      variables.push_back(std::move(*variable));
      rest = after;
    }
    const std::size_t first = next;
    while (next < lines.size() && Trim(lines[next].text).front() != '[') ++next;
    const std::vector<Line> body(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                 lines.begin() + static_cast<std::ptrdiff_t>(next));
    return kind == SectionKind::kUsers ? ReadUsers(body, error) : ReadParameters(body, variables, error);
  }

  // "NAME ROLE" lines; a user of a base model is replaced.
  bool ReadUsers(const std::vector<Line>& body, std::string* error) {
    for (const Line& line : body) {
      const auto [name, role_name] = SplitWord(line.text);
      const auto role = RoleFromName(role_name);
      if (!IsName(name) || !role) {
        *error = At(line, "a user line is \"NAME ROLE\", ROLE one of admin, operator, viewer");
        return false;
      }
      // The record covers the whole text, so a name listed again in a second "[users]" section is
      // refused too. Users of the base are not in it, since the base was read by another reader,
      // and so they can be given a new role.
      if (!users_seen_.emplace(std::string(name), line.number).second) {
        *error = At(line, "user \"" + std::string(name) + "\" is already listed");
        return false;
      }
      bool replaced = false;
      for (ModelUser& user : model_.users) {
        if (user.name == name) {
          user.role = *role;
          replaced = true;
        }
      }
      if (!replaced) model_.users.push_back({std::string(name), *role});
    }
    return true;
  }

  // "NAME=VALUE" lines, repeated for every combination of the section's variables (the first variable
  // changes slowest), with the placeholders replaced.
  bool ReadParameters(const std::vector<Line>& body, const std::vector<Variable>& variables, std::string* error) {
    // One index per variable, counted like an odometer. For c=0..1 and s=a,b the lines are read
    // with (0,a), (0,b), (1,a) and (1,b).
    std::vector<std::size_t> position(variables.size(), 0);
    while (true) {
      std::map<std::string, std::string> values;
      for (std::size_t v = 0; v < variables.size(); ++v) {
        // A repeated variable name shows up in the first combination, before a parameter of the
        // section is set.
        if (!values.emplace(variables[v].name, variables[v].values[position[v]]).second) {
          *error = "variable \"" + variables[v].name + "\" is given twice";
          return false;
        }
      }
      for (const Line& line : body) {
        if (!ReadParameter(line, values, variables.empty(), error)) return false;
      }
      // Advances the last variable and, each time one wraps to its first value, the one before it.
      // When the first wraps as well, v reaches 0 and every combination is done. Without variables
      // v is 0 at once, so the lines are read exactly once.
      std::size_t v = variables.size();
      while (v > 0 && ++position[v - 1] == variables[v - 1].values.size()) position[--v] = 0;
      if (v == 0) return true;
    }
  }

  bool ReadParameter(const Line& line, const std::map<std::string, std::string>& values, bool literal,
                     std::string* error) {
    // The first "=" separates, so a value may contain more of them: "a=b=c" sets "a" to "b=c".
    const std::size_t equals = line.text.find('=');
    if (equals == std::string_view::npos) {
      *error = At(line, "a parameter line is NAME=VALUE");
      return false;
    }
    std::string name(Trim(line.text.substr(0, equals)));
    std::string value(line.text.substr(equals + 1));
    // In a section without variables, braces are ordinary characters and stay as they are.
    if (!literal) {
      std::string substitute_error;
      auto expanded_name = Substitute(name, values, &substitute_error);
      // Skipped when the name failed, so the message describes the first problem.
      auto expanded_value = expanded_name ? Substitute(value, values, &substitute_error) : std::nullopt;
      if (!expanded_value) {
        *error = At(line, substitute_error);
        return false;
      }
      name = std::move(*expanded_name);
      value = std::move(*expanded_value);
    }
    // Name and value are checked after the replacement, so that inserted text is covered by the
    // same rules.
    if (!IsName(name)) {
      *error = At(line, "a parameter's name is letters, digits, \"_\", \".\" and \"-\"");
      return false;
    }
    if (!IsParameterValue(value)) {
      *error = At(line, "a parameter's value holds no control characters");
      return false;
    }
    // In a section with variables each name needs a placeholder for every variable that has more
    // than one value. Otherwise the next combination yields the same name and is refused with the
    // line's own number. Parameters of the base are not recorded here and can be overridden.
    if (const auto [seen, fresh] = parameters_seen_.emplace(name, line.number); !fresh) {
      *error = At(line, "parameter \"" + name + "\" is already set on line " + std::to_string(seen->second));
      return false;
    }
    // Tested before the name is looked up, so a model that is already full refuses even a line
    // that would only override a parameter.
    if (model_.parameters.size() >= kMaxParameters) {
      *error = At(line, "a model holds at most 100000 parameters");
      return false;
    }
    // A name the base model holds in another form (dots for underscores) is that parameter, as in a setparam.
    model_.parameters.Set(name, value);
    return true;
  }

  // A reference, not a copy: the function must live as long as the reader, which in ParseModel()
  // is one expression.
  const ModelTextLookup& lookup_;
  const int depth_;
  CameraModel model_;
  std::string description_;
  Firmware firmware_ = Firmware::kCurrent;
  std::map<std::string, int> users_seen_;       // in this file, with their line
  std::map<std::string, int> parameters_seen_;  // in this file, with their line
};

}  // namespace

std::optional<Role> RoleFromName(std::string_view name) {
  if (name == "admin") return Role::kAdmin;
  if (name == "operator") return Role::kOperator;
  if (name == "viewer") return Role::kViewer;
  return std::nullopt;
}

const char* RoleName(Role role) {
  switch (role) {
    case Role::kAdmin: return "admin";
    case Role::kOperator: return "operator";
    case Role::kViewer: return "viewer";
  }
  // Reached only by a value outside the enumerators, which then gets the name of the viewer role.
  return "viewer";
}

std::optional<CameraModel> ParseModel(std::string_view text, const ModelTextLookup& lookup, std::string* error) {
  return ModelReader(lookup, 0).Read(text, error);
}

std::vector<std::string> BuiltInModelNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kBuiltInModelFileCount; ++i) names.emplace_back(kBuiltInModelFiles[i].name);
  return names;
}

// The result points into the built-in table and is not a copy. The signature fits the lookup
// parameter of ParseModel(), so "extends" in a built-in model finds other built-in models.
std::optional<std::string_view> BuiltInModelText(std::string_view name) {
  for (std::size_t i = 0; i < kBuiltInModelFileCount; ++i) {
    if (name == kBuiltInModelFiles[i].name) return std::string_view(kBuiltInModelFiles[i].text);
  }
  return std::nullopt;
}

std::optional<CameraModel> LoadBuiltInModel(std::string_view name, std::string* error) {
  const auto text = BuiltInModelText(name);
  if (!text) {
    *error = "there is no model \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  std::string parse_error;
  auto model = ParseModel(*text, BuiltInModelText, &parse_error);
  if (!model) {
    *error = "model \"" + std::string(name) + "\": " + parse_error;
    return std::nullopt;
  }
  // Models are found by file name, so a different name inside the file would give a model that
  // cannot be loaded by the name it reports. Only the requested model is checked, not its bases.
  if (model->name != name) {
    *error = "model file \"" + std::string(name) + ".txt\" names its model \"" + model->name + "\"";
    return std::nullopt;
  }
  return model;
}

}  // namespace corvane::camera_sim
