#include "domain/json_text.h"

#include "domain/errors.h"

#include <string>

namespace kivo {

namespace {

// Thrown from inside the parser and turned into a DecodingException.
struct LimitExceeded {
  std::string problem;
};

[[noreturn]] void refuse(std::string_view what, std::string_view problem) {
  throw DecodingException(std::string(what) + " " + std::string(problem));
}

void checkSize(std::size_t size, std::string_view what) {
  if (size > kJsonSizeLimit) {
    refuse(what, "is larger than " + std::to_string(kJsonSizeLimit) + " bytes");
  }
}

// Whether the text opens more than `limit` levels of lists and objects
// anywhere, counting brackets outside strings. On every prefix the parser
// accepts this count is the parser's own depth, so text this finds within
// the limit never meets the limit while it is parsed.
bool opensDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); at < end; ++at) {
    switch (*at) {
      case '"':
        // Skip the string; an escape takes the character after it along.
        for (++at; at < end && *at != '"'; ++at) {
          if (*at == '\\') {
            ++at;
          }
        }
        break;
      case '[':
      case '{':
        if (++depth > limit) {
          return true;
        }
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

std::optional<Json> parse(std::string_view text, std::string_view what, bool throwIfInvalid) {
  checkSize(text.size(), what);
  // The parser with a callback is several times slower than the plain one,
  // which a long stored outbox feels on every event: the plain parser takes
  // the text that stays within the depth limit.
  if (!opensDeeperThan(text, kJsonDepthLimit)) {
    try {
      Json value = Json::parse(text.begin(), text.end(), nullptr, throwIfInvalid);
      if (value.is_discarded()) {
        return std::nullopt;
      }
      return value;
    } catch (const Json::exception& error) {
      refuse(what, std::string("is not UTF-8 JSON text: ") + error.what());
    }
  }
  // Deeper text (or broken text that only looks deeper): the callback sees
  // the number of levels already open when a list or an object starts and
  // stops the parse at the limit, unless the text fails before it.
  const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kJsonDepthLimit) {
      throw LimitExceeded{"nests deeper than " + std::to_string(kJsonDepthLimit) + " levels"};
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), bounded, throwIfInvalid);
    if (value.is_discarded()) {
      return std::nullopt;
    }
    return value;
  } catch (const LimitExceeded& exceeded) {
    refuse(what, exceeded.problem);
  } catch (const Json::exception& error) {
    refuse(what, std::string("is not UTF-8 JSON text: ") + error.what());
  }
}

}  // namespace

Json parseJsonText(std::string_view text, std::string_view what) {
  // Dereferencing needs no check: with true, invalid text throws instead of giving none.
  return *parse(text, what, true);
}

std::optional<Json> parseJsonTextIfValid(std::string_view text, std::string_view what) {
  return parse(text, what, false);
}

std::string jsonTextWithinLimit(const Json& value, std::string_view what) {
  std::string text;
  try {
    text = value.dump();
  } catch (const Json::exception& error) {
    refuse(what, std::string("is not valid JSON text: ") + error.what());
  }
  checkSize(text.size(), what);
  return text;
}

}  // namespace kivo
