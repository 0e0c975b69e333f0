// Dates: day numbers, DOS packed dates and their text forms.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "support/date.h"

namespace tx {
namespace {

struct day_case {
  int day, month, year;
  std::uint16_t days;
};

TEST(Dates, DayNumbersBothWays) {
  const day_case cases[] = {
      {1, 1, 1980, 0},     {29, 2, 1980, 59},     {1, 3, 1980, 60},
      {29, 2, 1984, 1520}, {31, 12, 1980, 365},   {24, 12, 1992, 4741},
      {28, 2, 2100, 43888}, {17, 4, 2106, 46128},  // the day of a last-access word of 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(date_to_days(c.day, c.month, c.year), c.days);
    DateRec d;
    days_to_date(c.days, &d);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.year, c.year);
  }
  // Every day of the exact range goes back and forth unchanged.
  const std::uint16_t last = date_to_days(28, 2, 2100);
  for (std::uint16_t n = 0; n <= last; ++n) {
    DateRec d;
    days_to_date(n, &d);
    ASSERT_EQ(date_to_days(d), n);
  }
}

TEST(Dates, FourYearRuleBeyond2100) {
  // The rule knows no century years: 2100 has a 29 February, and the top day number is
  // in the year 2159.
  DateRec d;
  days_to_date(static_cast<std::uint16_t>(date_to_days(28, 2, 2100) + 1), &d);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.year, 2100);
  days_to_date(0xFFFF, &d);
  EXPECT_EQ(d.year, 2159);
  EXPECT_EQ(d.month, 6);
  EXPECT_EQ(d.day, 5);
}

TEST(Dates, LastAccessWordZeroPrintsAs041706) {
  // The low 16 bits of a Julian Day Number, less those of 1 January 1980 (19408).
  const std::uint16_t day_number = static_cast<std::uint16_t>(0 - 19408);
  DateRec d;
  days_to_date(day_number, &d);
  char text[9];
  EXPECT_STREQ(date_mmddyy(d.day, d.month, d.year, text), "04/17/06");
}

TEST(Dates, PackedDates) {
  EXPECT_EQ(date_to_packed(7, 3, 1993), 0x1A67);
  EXPECT_EQ(date_to_packed(24, 12, 1992), 0x1998);
  DateRec d;
  packed_to_date(0x1A67, &d);
  EXPECT_EQ(d.day, 7);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.year, 1993);
  packed_to_date(0xFFFF, &d);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.month, 15);
  EXPECT_EQ(d.year, 1980 + 127);
}

TEST(Dates, MmDdYy) {
  char text[9];
  EXPECT_STREQ(date_mmddyy(7, 3, 1993, text), "03/07/93");
  EXPECT_STREQ(date_mmddyy(31, 12, 2005, text), "12/31/05");
  EXPECT_STREQ(date_mmddyy(1, 1, 2000, text), "01/01/00");
}

struct style_case {
  DateRec date;
  std::uint8_t style;
  int max_len;
  const char* want;  // null: does not fit
};

TEST(Dates, FormatStyles) {
  const DateRec mar7{7, 3, 1993, 0};
  const DateRec y2005{9, 11, 2005, 0};
  const style_case cases[] = {
      {mar7, 0x00, 8, "03-07-93"},
      {mar7, 0x01, 8, "03-07-93"},
      {mar7, 0x02, 8, "07-03-93"},
      {mar7, 0x03, 8, "93-03-07"},
      {mar7, 0x04, 8, "03-07"},        // no year, no trailing separator
      {mar7, 0x07, 8, "03-07"},        // year-month-day without the year
      {mar7, 0x08, 8, "07-93"},
      {mar7, 0x10, 8, "03-93"},
      {mar7, 0x60, 8, "3-7-93"},
      {mar7, 0x80, 8, nullptr},        // "03-07-1993" is longer than 8
      {mar7, 0x80, 10, "03-07-1993"},
      {y2005, 0x00, 8, "11-09-05"},
      {y2005, 0x1C, 8, ""},
      {DateRec{1, 1, 1905, 0}, 0x00, 8, "01-01-05"},
      {DateRec{1, 1, 1899, 0}, 0x00, 8, nullptr},  // 1899 keeps its four digits
      {mar7, 0x00, 7, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    char out[32];
    std::memset(out, '#', sizeof out);
    const char* r = date_format(&c.date, c.style, c.max_len, out);
    if (c.want == nullptr) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_EQ(r, out);
      EXPECT_STREQ(out, c.want);
    }
  }
}

TEST(Dates, TodayIsLocalTime) {
  std::time_t before = std::time(nullptr);
  DateRec d;
  date_today(&d);
  std::time_t after = std::time(nullptr);
  std::tm a{}, b{};
  localtime_r(&before, &a);
  localtime_r(&after, &b);
  auto matches = [&d](const std::tm& t) {
    return d.day == t.tm_mday && d.month == t.tm_mon + 1 && d.year == t.tm_year + 1900 &&
           d.weekday == t.tm_wday;
  };
  EXPECT_TRUE(matches(a) || matches(b));  // midnight may pass during the call
}

}  // namespace
}  // namespace tx
