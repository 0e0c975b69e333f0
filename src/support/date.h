// Dates: today's date, day numbers, DOS packed dates and their two text forms.
//
// A day number counts days from 1 January 1980 (day 0) in 16 bits. The conversions use the
// four-year leap rule and are exact from 1 March 1976 to 28 February 2100; outside that range
// they give what the rule gives (a last-access word of 0, read as the low 16 bits of a Julian
// Day Number, is day 46128 and prints as 04/17/06). A DOS packed date holds
// (year - 1980) << 9 | month << 5 | day.
#pragma once

#include <cstdint>

namespace tx {

// A calendar date. weekday (0 = Sunday) is filled only by date_today.
struct DateRec {
  std::uint8_t day = 1;     // 1-31
  std::uint8_t month = 1;   // 1-12
  std::uint16_t year = 1980;
  std::uint8_t weekday = 0;
};

// The field order and separators of the date text of date_format.
struct DateStyle {
  std::uint8_t order = 0;  // 0 month-day-year, as order 1
  char date_separator = '-';
  char time_separator = ':';
  char decimal_point = '.';
  const char* am = " AM";
  const char* pm = " PM";
};

// Today's date in local time, with the day of the week.
void date_today(DateRec* out);

// The day number of a date (16-bit arithmetic, wrapping as the DOS program's did).
std::uint16_t date_to_days(int day, int month, int year);
std::uint16_t date_to_days(const DateRec& date);

// The date of a day number.
void days_to_date(std::uint16_t days, DateRec* out);

// The DOS packed date of a date, and back.
std::uint16_t date_to_packed(int day, int month, int year);
std::uint16_t date_to_packed(const DateRec& date);
void packed_to_date(std::uint16_t packed, DateRec* out);

// Writes MM/DD/YY (each two digits with a leading zero, the year modulo 100) and a NUL into
// out, which holds at least 9 bytes. Returns out.
char* date_mmddyy(int day, int month, int year, char* out);

// Writes the date text of style (field order in bits 0-1; bit 2 no year, bit 3 no month,
// bit 4 no day; bit 5 no leading zero for the month, bit 6 none for the day; bit 7 the full
// year) into out with a NUL. Returns out, or null when the text is longer than max_len
// (at most 25) characters; out then holds nothing of use. out holds at least max_len + 1 bytes.
char* date_format(const DateRec* date, std::uint8_t style, int max_len, char* out);

}  // namespace tx
