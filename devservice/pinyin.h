#pragma once

#include <string>

namespace kivo::dev {

// Writes a numbered pinyin syllable with its tone mark: "tian1" -> "tiān",
// "lv4" -> "lǜ", "ma5" -> "ma". The syllable is plain ASCII; "v" stands for ü.
std::string pinyinMarked(const std::string& numbered);
// The same syllable in tone 1..4.
std::string withTone(const std::string& numbered, int tone);
int toneOf(const std::string& numbered);

}  // namespace kivo::dev
