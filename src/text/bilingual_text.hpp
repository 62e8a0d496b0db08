// bilingual_text.hpp — a fixed text of the app in Chinese and English, chosen by the caller's language.
#pragma once

#include <string_view>

namespace quarn::history {

struct BilingualText {
    std::string_view chinese;
    std::string_view english;
    std::string_view in(bool english_language) const { return english_language ? english : chinese; }
};

}  // namespace quarn::history
