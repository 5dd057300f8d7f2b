/*
 * Checks formatting, parsing and calendar arithmetic on DateTime, a plain set of fields from year
 * to millisecond. Parsing follows the configured short date and time formats, which are
 * process-wide, so tests that change them use a fixture that restores the defaults. The Try forms
 * report bad text with an empty optional and the others raise DateTimeError. Arithmetic stays
 * between the years 1 and 9999 by clipping, not by failing.
 */
#include "util/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torvan::util {
namespace {

// Fills the fields without any check; parts left out mean midnight.
DateTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) { return DateTime{y, m, d, h, mi, s, ms}; }

class RegionalFormats : public ::testing::Test {
 protected:
  void TearDown() override {
    SetShortDateFormat(kDefaultShortDateFormat);
    SetTimeFormat(kDefaultTimeFormat);
  }
};

TEST(FormatDateTime, FormatLetters) {
  const DateTime t = D(2024, 3, 5, 7, 8, 9, 45);
  // Case matters: "MM" is the month and "mm" the minute, with "nn" as another way to write
  // minutes. Quoted text is copied without its quotes, and a missing end quote runs to the end of
  // the format.
  const std::pair<std::string, std::string> cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2024-03-05 07:08:09"},
      {"yyyyMMddHHmmsszzz", "20240305070809045"},
      {"yyyyMMdd-HHmmss", "20240305-070809"},
      {"yy/M/d H:m:s", "24/3/5 7:8:9"},
      {"hh:nn", "07:08"},
      {"HH:mm:ss.zzz", "07:08:09.045"},
      {"yyyy-MM-01", "2024-03-01"},  // digits are copied as they stand
      {"'Date:' yyyy", "Date: 2024"},
      {"\"dd\" dd", "dd 05"},
      {"yyyy年MM月dd日", "2024年03月05日"},
      {"'unterminated", "unterminated"},
      {"", ""},
  };
  for (const auto& [format, out] : cases) EXPECT_EQ(FormatDateTime(format, t), out) << format;
  EXPECT_EQ(FormatDateTime("HH:mm", D(2024, 3, 5, 23, 59)), "23:59");
  EXPECT_EQ(FormatDateTime("yyyy", D(33, 1, 1)), "0033");
}

TEST_F(RegionalFormats, DefaultStringForms) {
  EXPECT_EQ(ShortDateFormat(), "yyyy-MM-dd");
  EXPECT_EQ(TimeFormat(), "HH:mm:ss");
  const DateTime t = D(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(DateToStr(t), "2024-03-05");
  EXPECT_EQ(TimeToStr(t), "07:08:09");
  EXPECT_EQ(DateTimeToStr(t), "2024-03-05 07:08:09");
}

TEST_F(RegionalFormats, ParsesDates) {
  // A date without a year takes the current one, so this expectation has to come from the clock.
  const int thisYear = Now().year;
  const std::pair<std::string, DateTime> cases[] = {
      {"2024-03-05", D(2024, 3, 5)},
      {"2024-3-5", D(2024, 3, 5)},
      {"2024/03/05", D(2024, 3, 5)},
      {"2024.3.5", D(2024, 3, 5)},
      {" 2024-03-05 ", D(2024, 3, 5)},
      {"20240305", D(2024, 3, 5)},
      {"2024-02-29", D(2024, 2, 29)},
      {"24-03-05", D(2024, 3, 5)},
      {"3-5", D(thisYear, 3, 5)},
  };
  for (const auto& [text, want] : cases) {
    const auto got = TryStrToDate(text);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want) << text;
  }
}

TEST_F(RegionalFormats, RejectsWhatIsNotADate) {
  // Two parts mean month and day, as in "3-5" above, so "2024-03" is not taken as year and month.
  // A time after the date is refused here as well; TryStrToDateTime accepts it.
  for (const std::string bad : {"", "abc", "2023-02-29", "2024-13-01", "2024-00-10", "2024-01-32", "2024-03",
                                "2024-03-05x", "2024--03-05", "12345-01-01", "2024-003-05", "2024-03-05 10:00"}) {
    EXPECT_FALSE(TryStrToDate(bad).has_value()) << bad;
  }
  try {
    StrToDate("2024-13-01");
    FAIL() << "no error";
  } catch (const DateTimeError& e) {
    EXPECT_STREQ(e.what(), "'2024-13-01' is not a valid date");
  }
}

TEST_F(RegionalFormats, ParsesDatesAndTimes) {
  // Fraction digits count from the left: ".5" is 500 ms and ".045" is 45, with digits past the
  // third cut off. 12:00 am is hour 0, and 7:08 PM is 19:08. A time alone gets the date
  // 1899-12-30, day 0 of the serial dates.
  const std::pair<std::string, DateTime> cases[] = {
      {"2024-03-05 07:08:09", D(2024, 3, 5, 7, 8, 9)},
      {"2024-03-05 7:08", D(2024, 3, 5, 7, 8)},
      {"2024-03-05   23:59:59", D(2024, 3, 5, 23, 59, 59)},
      {"2024-03-05T07:08:09.5", D(2024, 3, 5, 7, 8, 9, 500)},
      {"2024-03-05 07:08:09.045", D(2024, 3, 5, 7, 8, 9, 45)},
      {"2024-03-05 07:08:09.0451234", D(2024, 3, 5, 7, 8, 9, 45)},
      {"2024/3/5 7:08 PM", D(2024, 3, 5, 19, 8)},
      {"2024-03-05 12:00 am", D(2024, 3, 5, 0, 0)},
      {"2024-03-05", D(2024, 3, 5)},
      {"07:08:09", D(1899, 12, 30, 7, 8, 9)},
  };
  for (const auto& [text, want] : cases) {
    const auto got = TryStrToDateTime(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // Hours need minutes, the date must come first, and PM does not go with an hour above 12.
  for (const std::string bad : {"2024-03-05 24:00:00", "2024-03-05 10:60", "2024-03-05 10", "2024-03-0510:00",
                                "2024-03-05 10:00 XM", "2024-03-05 13:00 PM", "10:00:00 2024-03-05"}) {
    EXPECT_FALSE(TryStrToDateTime(bad).has_value()) << bad;
  }
  EXPECT_THROW(StrToDateTime("nonsense"), DateTimeError);
  EXPECT_EQ(StrToTime("7:08"), D(1899, 12, 30, 7, 8));
  EXPECT_THROW(StrToTime("7"), DateTimeError);
}

TEST_F(RegionalFormats, FollowsTheConfiguredDateOrder) {
  // The format sets the order of the parts but not the separator: "5.3.2024" is still read.
  // "2024/03/05" fails because its first part is now the day.
  SetShortDateFormat("dd/MM/yyyy");
  EXPECT_EQ(StrToDate("05/03/2024"), D(2024, 3, 5));
  EXPECT_EQ(StrToDate("5.3.2024"), D(2024, 3, 5));
  EXPECT_EQ(DateToStr(D(2024, 3, 5)), "05/03/2024");
  EXPECT_FALSE(TryStrToDate("2024/03/05").has_value());
  SetShortDateFormat("MM/dd/yyyy");
  EXPECT_EQ(StrToDate("3/5/2024"), D(2024, 3, 5));
  SetTimeFormat("HH.mm.ss");
  // The date order set above is still in force; just the time separator has changed.
  EXPECT_EQ(StrToDateTime("3/5/2024 07.08.09"), D(2024, 3, 5, 7, 8, 9));
}

TEST(Calendar, DaysInMonthAndLeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  // An impossible month gives 0 days, not an exception.
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  EXPECT_FALSE(TryEncodeDateTime(2023, 2, 29).has_value());
  EXPECT_FALSE(TryEncodeDateTime(2023, 1, 1, 24).has_value());
  EXPECT_EQ(TryEncodeDateTime(2023, 1, 1, 23, 59, 59, 999), D(2023, 1, 1, 23, 59, 59, 999));
}

// A day the target month does not have becomes its last day, so January 31 plus one month is
// February 29 in 2024. The original day is not remembered: going on from there starts at the 29th.
TEST(Calendar, AddMonthsClipsToTheLastDay) {
  struct Case {
    DateTime from;
    int months;
    DateTime want;
  };
  const Case cases[] = {
      {D(2024, 1, 31), 1, D(2024, 2, 29)},  {D(2023, 1, 31), 1, D(2023, 2, 28)},
      {D(2024, 3, 31), -1, D(2024, 2, 29)}, {D(2024, 12, 15, 10, 30), 1, D(2025, 1, 15, 10, 30)},
      {D(2024, 1, 15), -13, D(2022, 12, 15)}, {D(2024, 5, 31), 0, D(2024, 5, 31)},
  };
  for (const auto& c : cases) EXPECT_EQ(AddMonths(c.from, c.months), c.want) << FormatDateTime("yyyy-MM-dd", c.from);
  EXPECT_EQ(AddYears(D(2024, 2, 29), 1), D(2025, 2, 28));
  EXPECT_EQ(AddYears(D(2024, 2, 29), 4), D(2028, 2, 29));
}

TEST(Calendar, AddDaysAndTimes) {
  EXPECT_EQ(AddDays(D(2024, 2, 28), 2), D(2024, 3, 1));
  EXPECT_EQ(AddDays(D(2024, 1, 1), -1), D(2023, 12, 31));
  // Fractions of a day count: 0.5 adds 12 hours.
  EXPECT_EQ(AddDays(D(2024, 1, 1), 0.5), D(2024, 1, 1, 12));
  EXPECT_EQ(AddSeconds(D(2024, 12, 31, 23, 59, 59), 1), D(2025, 1, 1));
  EXPECT_EQ(AddMilliseconds(D(2024, 1, 1), -1), D(2023, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(DateOf(D(2024, 1, 1, 5, 6, 7, 8)), D(2024, 1, 1));
}

// Days run from 1 for Sunday to 7 for Saturday, while ISO weeks start on Monday. A week number can
// belong to a neighbouring year: 2021-01-03 is in week 53 of 2020, and 2024-12-30 in week 1 of
// 2025.
TEST(Calendar, DayOfWeekAndIsoWeek) {
  EXPECT_EQ(DayOfWeek(D(1970, 1, 1)), 5);  // Thursday
  EXPECT_EQ(DayOfWeek(D(2000, 1, 1)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(D(2024, 3, 3)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(D(2024, 3, 5)), 3);  // Tuesday
  EXPECT_EQ(DayOfWeek(D(1899, 12, 30)), 7);
  const std::pair<DateTime, int> weeks[] = {
      {D(2021, 1, 3), 53}, {D(2021, 1, 4), 1},   {D(2024, 12, 30), 1},
      {D(2026, 12, 31), 53}, {D(2024, 3, 5), 10}, {D(2023, 1, 1), 52},
  };
  for (const auto& [d, w] : weeks) EXPECT_EQ(IsoWeekOfYear(d), w) << FormatDateTime("yyyy-MM-dd", d);
  EXPECT_EQ(DayOfYear(D(2024, 12, 31)), 366);
  EXPECT_EQ(DayOfYear(D(2023, 1, 1)), 1);
}

TEST(Calendar, DaysBetweenCountsWholeDaysEitherWay) {
  // Two hours across midnight are no whole day, although the dates differ.
  EXPECT_EQ(DaysBetween(D(2024, 1, 1, 23), D(2024, 1, 2, 1)), 0);
  EXPECT_EQ(DaysBetween(D(2024, 3, 5), D(2024, 1, 1)), 64);
  EXPECT_EQ(DaysBetween(D(2024, 1, 1), D(2024, 3, 5)), 64);
  EXPECT_EQ(DaysBetween(D(2023, 1, 1), D(2024, 1, 1)), 365);
  // Signed, unlike DaysBetween: the second time minus the first.
  EXPECT_EQ(MillisecondsBetween(D(2024, 1, 2), D(2024, 1, 1)), -86'400'000);
}

TEST(Calendar, SerialDatesAndEpochSeconds) {
  EXPECT_DOUBLE_EQ(ToSerialDate(D(1899, 12, 30)), 0.0);
  EXPECT_DOUBLE_EQ(ToSerialDate(D(1900, 1, 1)), 2.0);
  EXPECT_DOUBLE_EQ(ToSerialDate(D(2024, 3, 5, 12)), 45356.5);
  EXPECT_EQ(FromSerialDate(45356.5), D(2024, 3, 5, 12));
  // The value counts straight back from the base date, 30 hours to December 28, 18:00. OLE
  // Automation dates treat a negative fraction differently and would give December 29, 06:00.
  EXPECT_EQ(FromSerialDate(-1.25), D(1899, 12, 28, 18));
  EXPECT_EQ(SecondsSince1970(D(1970, 1, 2)), 86'400);
  EXPECT_EQ(SecondsSince1970(D(1969, 12, 31, 23, 59, 59)), -1);
}

// Results out of range stop at the first day of year 1 or the last millisecond of 9999, even where
// the sum itself would overflow 64 bits. NaN counts as day 0.
TEST(Calendar, HugeOrMissingDayCountsStayInRange) {
  EXPECT_TRUE(IsValidDateTime(AddDays(D(2024, 1, 1), 1e300)));
  EXPECT_TRUE(IsValidDateTime(AddDays(D(2024, 1, 1), -1e300)));
  EXPECT_EQ(FromSerialDate(std::nan("")), D(1899, 12, 30));
  EXPECT_EQ(AddMonths(D(9999, 12, 1), 1), D(9999, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(AddYears(D(2024, 1, 1), -1'000'000'000), D(1, 1, 1));
  EXPECT_EQ(AddMilliseconds(D(2024, 1, 1), INT64_MAX), D(9999, 12, 31, 23, 59, 59, 999));
}

TEST(Calendar, NowIsAValidLocalTime) {
  const DateTime now = Now();
  EXPECT_TRUE(IsValidDateTime(now));
  EXPECT_GE(now.year, 2020);
  const DateTime today = Today();
  // The sum is zero just when each part is, since none of them can be negative.
  EXPECT_EQ(today.hour + today.minute + today.second + today.millisecond, 0);
}

}  // namespace
}  // namespace torvan::util
