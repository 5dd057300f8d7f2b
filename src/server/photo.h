#pragma once
// The "VYX_Photo" event: a picture taken with the phone camera arrives as Base64 text, is cut
// and fitted as the page asks, shown in a picture control and handed to a script.

namespace torvan::webui {
struct EventArgs;
}

namespace torvan::integration {
struct Picture;
}

#include <optional>
#include <string>
#include <utility>

namespace torvan::server {

struct SessionObjects;

void HandlePhoto(SessionObjects& o, webui::EventArgs& e);

// The picture after the optional cut (top-left w × h) and fit (stretch, or cover when keep).
// Sizes are (w, h) pairs; the result is JPEG bytes, or the input unchanged when neither is given.
std::string ProcessPhoto(const std::string& jpeg, std::optional<std::pair<int, int>> cut,
                         std::optional<std::pair<int, int>> fit, bool keep);

}  // namespace torvan::server
