#pragma once
// Minimal JSON scanners used by scripts. They do not parse JSON: they search for the quoted key
// and read what follows (escaped quotes are not handled; the first occurrence of the key wins).

#include <string>
#include <string_view>

#include "util/text_list.h"

namespace torvan::util {

inline constexpr std::string_view kNotAJson = "Not A Json";

std::string GetJsonValue(std::string_view key, std::string_view json);
std::string GetJsonObject(std::string_view key, std::string_view json);
std::string GetJsonArray(std::string_view key, std::string_view json);
void SplitJsonObjects(TextList& list, std::string_view json);

}  // namespace torvan::util
