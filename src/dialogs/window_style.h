#pragma once
// Fonts and styles shared by the auxiliary windows (not part of the library's interface).

#include <string_view>

#include "webui/control.h"

namespace torvan::dialogs::detail {

inline constexpr std::string_view kDialogFont = "微软雅黑";
inline constexpr std::uint8_t kAllAnchors =
    webui::kAnchorLeft | webui::kAnchorTop | webui::kAnchorRight | webui::kAnchorBottom;
inline constexpr webui::Color kWhite = 0x00FFFFFF;
inline constexpr webui::Color kGrey = 0x00808080;
inline constexpr webui::Color kHighlight = static_cast<webui::Color>(0xFF00000D);

// The dialog font at a height in pixels (character set 134).
void SetDialogFont(webui::Control& c, int pixelHeight, webui::Color colour = 0);

}  // namespace torvan::dialogs::detail
