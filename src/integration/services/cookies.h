#pragma once
// Browser cookies of the application's site, written and read by scripts.

#include <chrono>
#include <string_view>

#include "logic/run.h"
#include "util/datetime.h"

namespace torvan::integration {

inline constexpr std::string_view kNoCookieNames = "关键字不能为空";
inline constexpr std::string_view kNoCookieTarget = "没有找到数据存放控件";
inline constexpr int kDefaultCookieDays = 7;

// When a cookie kept for `days` expires: midnight (local time) at the start of the day that lies
// that many days after `today`.
std::chrono::system_clock::time_point CookieExpiry(const util::DateTime& today, int days);

// Command: UseCookie(operation;names;values;days;targets;hex)
// Arguments: operation - "0" writes, "1" reads (other values do nothing); names - cookie names
//            cut at ","; values - the values to write, cut at "," (control values substituted;
//            a missing one writes an empty value); days - days to keep (default 7); targets -
//            controls receiving the values read, cut at ","; hex - "1" keeps the values in the
//            hexadecimal form (four hex digits per UTF-16 code unit)
// Effect: writes the cookies with path "/" until midnight of the day `days` ahead, or reads each
//         cookie that has a value into its control; fails with "关键字不能为空" for empty names
//         and "没有找到数据存放控件" + targets when a receiving control is missing.
void Cmd_UseCookie(logic::Run& run, std::string_view text);

}  // namespace torvan::integration
