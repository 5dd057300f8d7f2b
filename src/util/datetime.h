#pragma once
// Local date and time values, formatting with the format letters of page definitions and scripts,
// parsing in the server's regional formats (settings ShortDateFormat and TimeFormat), and the
// date arithmetic of the script functions.
//
// Format letters (case-sensitive; longest match first; everything else is copied as it stands;
// text between single or double quotes is copied without the quotes):
//   yyyy  four-digit year      yy  two-digit year
//   MM    month 01-12          M   month 1-12
//   dd    day 01-31            d   day 1-31
//   HH hh hour 00-23           H h hour 0-23   (no AM/PM: hh is the 24-hour clock too)
//   mm nn minute 00-59         m n minute 0-59
//   ss    second 00-59         s   second 0-59
//   zzz   millisecond 000-999  z   millisecond 0-999

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvan::util {

// A local (wall clock) date and time with milliseconds; no time zone. The default value is the
// zero point of serial dates, 1899-12-30 00:00:00.000.
struct DateTime {
  int year = 1899;
  int month = 12;  // 1-12
  int day = 30;    // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  auto operator<=>(const DateTime&) const = default;
};

// Raised by the parsing functions that do not return an optional; the message names the text,
// e.g. "'2024-13-01' is not a valid date".
class DateTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Current local time.
DateTime Now();
// Today at 00:00:00.000.
DateTime Today();

// ---------------------------------------------------------------------------------------------
// Regional formats (process-wide settings; set once at start, read from any thread).

inline constexpr std::string_view kDefaultShortDateFormat = "yyyy-MM-dd";
inline constexpr std::string_view kDefaultTimeFormat = "HH:mm:ss";
void SetShortDateFormat(std::string_view format);
void SetTimeFormat(std::string_view format);
std::string ShortDateFormat();
std::string TimeFormat();

// ---------------------------------------------------------------------------------------------
// Formatting.

std::string FormatDateTime(std::string_view format, const DateTime& t);
std::string DateToStr(const DateTime& t);      // ShortDateFormat()
std::string TimeToStr(const DateTime& t);      // TimeFormat()
std::string DateTimeToStr(const DateTime& t);  // ShortDateFormat() + " " + TimeFormat()

// ---------------------------------------------------------------------------------------------
// Parsing in the regional formats. Surrounding blanks are ignored.
//
// Dates: three numbers in the order of ShortDateFormat's y, M and d, separated by its separator
// character or by any of "-", "/", "."; day and month may have one or two digits; a two-digit
// year lies within 50 years around the current year (so "24" is 2024). Two numbers are month and
// day (in the format's order) of the current year. A date written with no separator is read as
// yyyyMMdd (8 digits). The date must exist (2023-02-29 does not).
// Times: hour:minute[:second[.millisecond]], optionally followed by "AM" / "PM".
// Date and time: a date, then blanks or "T", then a time; a date alone gives 00:00:00; a time alone
// gives the zero date 1899-12-30.

std::optional<DateTime> TryStrToDate(std::string_view s);
std::optional<DateTime> TryStrToTime(std::string_view s);
std::optional<DateTime> TryStrToDateTime(std::string_view s);
DateTime StrToDate(std::string_view s);      // throws DateTimeError
DateTime StrToTime(std::string_view s);      // throws DateTimeError
DateTime StrToDateTime(std::string_view s);  // throws DateTimeError

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic.

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDateTime(const DateTime& t);
// A value from its parts when they form a real date and time.
std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                          int second = 0, int millisecond = 0);

DateTime DateOf(const DateTime& t);  // the same day at 00:00:00.000

DateTime AddMilliseconds(const DateTime& t, std::int64_t ms);
DateTime AddSeconds(const DateTime& t, std::int64_t seconds);
// Days may be fractional (0.5 = twelve hours); the result is rounded to the millisecond.
DateTime AddDays(const DateTime& t, double days);
// Keeps the day of the month, clipped to the last day of the target month (Jan 31 + 1 = Feb 28/29).
DateTime AddMonths(const DateTime& t, int months);
DateTime AddYears(const DateTime& t, int years);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(const DateTime& t);
// ISO 8601 week number (weeks start on Monday; week 1 holds the year's first Thursday).
int IsoWeekOfYear(const DateTime& t);
int DayOfYear(const DateTime& t);  // 1-366

// Whole days between the two moments, never negative (23 hours apart gives 0).
std::int64_t DaysBetween(const DateTime& a, const DateTime& b);
// Milliseconds from a to b (negative when b is earlier).
std::int64_t MillisecondsBetween(const DateTime& a, const DateTime& b);

// Serial date: days since 1899-12-30 with the time as the fraction (the spreadsheet convention).
double ToSerialDate(const DateTime& t);
DateTime FromSerialDate(double serial);
// Seconds from 1970-01-01 00:00:00 to t, both read as local wall-clock times.
std::int64_t SecondsSince1970(const DateTime& t);

}  // namespace torvan::util
