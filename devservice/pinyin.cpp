/*
 * Converts pinyin syllables between a trailing tone digit and a written tone mark. The digit is
 * optional on input: toneOf() reads it, and the two writers strip it before they build their
 * result.
 */
#include "pinyin.h"

namespace kivo::dev {

namespace {

// The tone must be 1 to 4, since it indexes the tables directly; pinyinMarked() checks this before
// the call. A letter other than a, e, i, o or u gets the ü forms.
const char* mark(char vowel, int tone) {
  static const char* const a[] = {"ā", "á", "ǎ", "à"};
  static const char* const e[] = {"ē", "é", "ě", "è"};
  static const char* const i[] = {"ī", "í", "ǐ", "ì"};
  static const char* const o[] = {"ō", "ó", "ǒ", "ò"};
  static const char* const u[] = {"ū", "ú", "ǔ", "ù"};
  static const char* const v[] = {"ǖ", "ǘ", "ǚ", "ǜ"};
  const int k = tone - 1;
  switch (vowel) {
    case 'a':
      return a[k];
    case 'e':
      return e[k];
    case 'i':
      return i[k];
    case 'o':
      return o[k];
    case 'u':
      return u[k];
    default:
      return v[k];
  }
}

bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'v';
}

}  // namespace

int toneOf(const std::string& numbered) {
  // A syllable without a digit counts as tone 5, which is written without a mark, as is 0.
  if (numbered.empty() || numbered.back() < '0' || numbered.back() > '5') {
    return 5;
  }
  return numbered.back() - '0';
}

std::string withTone(const std::string& numbered, int tone) {
  std::string base = numbered;
  if (!base.empty() && base.back() >= '0' && base.back() <= '5') {
    base.pop_back();
  }
  return base + std::to_string(tone);
}

std::string pinyinMarked(const std::string& numbered) {
  const int tone = toneOf(numbered);
  std::string base = numbered;
  if (!base.empty() && base.back() >= '0' && base.back() <= '5') {
    base.pop_back();
  }
  // The mark goes on a or e when present, on the o of "ou", else on the last vowel.
  std::size_t at = std::string::npos;
  // "lve4" takes its mark on the e and becomes "lüè"; "gui4" has no a, e or "ou", so its last
  // vowel is marked: "guì".
  if (const auto p = base.find_first_of("ae"); p != std::string::npos) {
    at = p;
  } else if (const auto ou = base.find("ou"); ou != std::string::npos) {
    at = ou;
  } else {
    for (std::size_t k = base.size(); k-- > 0;) {
      if (isVowel(base[k])) {
        at = k;
        break;
      }
    }
  }
  std::string out;
  for (std::size_t k = 0; k < base.size(); ++k) {
    // Without a vowel `at` is still npos, which matches no index, so the letters come out
    // unmarked.
    if (k == at && tone >= 1 && tone <= 4) {
      out += mark(base[k], tone);
    } else if (base[k] == 'v') {
      out += "ü";
    } else {
      out.push_back(base[k]);
    }
  }
  return out;
}

}  // namespace kivo::dev
