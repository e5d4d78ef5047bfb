/*
 * Turns text into Json and back within the fixed limits. Size is checked before parsing and after
 * writing; depth is checked by a callback while the parser builds the value. Both readers share
 * one routine and differ only in whether invalid syntax throws or gives none.
 */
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

std::optional<Json> parse(std::string_view text, std::string_view what, bool throwIfInvalid) {
  checkSize(text.size(), what);
  // The callback sees the number of levels already open when a list or an
  // object starts.
  const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
    // With 64 levels open, the start of a 65th is refused; scalars open no level and pass at any
    // depth.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kJsonDepthLimit) {
      throw LimitExceeded{"nests deeper than " + std::to_string(kJsonDepthLimit) + " levels"};
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), bounded, throwIfInvalid);
    // A discarded value appears only when throwIfInvalid is false. LimitExceeded comes from the
    // callback, not from the parser's own error handling, so it is thrown in either mode.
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
