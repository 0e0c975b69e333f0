/*
 * Converts between calendar dates, 16-bit day numbers from 1 January 1980, DOS packed dates and
 * text. Both day-number conversions start the year on 1 March, so February and its leap day close
 * each year and each four-year block, and no month needs a leap test. Within the exact range, each
 * conversion undoes the other. date_format lays out the fields of a DateRec as its style byte
 * selects.
 */
#include "support/date.h"

#include <ctime>

namespace tx {
namespace {

// Days from 1 March 1976 back to 1 January 1980 is -1401: day numbers are shifted by this
// much so that four-year blocks start on 1 March of a leap year.
constexpr std::int32_t day_shift = 1401;
// Days in four years under the four-year leap rule: 3 * 365 + 366.
constexpr std::int32_t days_per_four_years = 1461;
// Month lengths from March to January; February takes what is left.
constexpr std::uint8_t month_lengths[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31};

// Divides rounding toward negative infinity, because C++ division truncates toward zero.
// floor_div(-1, 4) is -1, not 0, so years before 1976 still count their leap days correctly.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
  std::int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Two decimal digits of v % 100 at out.
void put2(char* out, unsigned v) {
  v %= 100;
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void date_today(DateRec* out) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  out->day = static_cast<std::uint8_t>(tm.tm_mday);
  out->month = static_cast<std::uint8_t>(tm.tm_mon + 1);
  out->year = static_cast<std::uint16_t>(tm.tm_year + 1900);
  out->weekday = static_cast<std::uint8_t>(tm.tm_wday);
}

std::uint16_t date_to_days(int day, int month, int year) {
  std::int32_t d = day, m = month, y = year;
  // January and February count as months 13 and 14 of the year before, so a leap day falls at the
  // year's end. For 1 January 1980: m = 13, y = 1979, k = 3, and 1 + 428 + 0 + 1095 - 1524 gives
  // day 0.
  if (m == 1 || m == 2) {
    m += 12;
    y -= 1;
  }
  const std::int32_t k = y - 1976;
  const std::int32_t days = d + floor_div((m + 1) * 306, 10) + floor_div(k, 4) + 365 * k - 1524;
  // Wraps into 16 bits, so dates before 1980 give large day numbers.
  return static_cast<std::uint16_t>(days);
}

std::uint16_t date_to_days(const DateRec& date) {
  return date_to_days(date.day, date.month, date.year);
}

void days_to_date(std::uint16_t days, DateRec* out) {
  const std::int32_t x = days + day_shift;
  const std::int32_t q = x / days_per_four_years;
  const std::int32_t r = x % days_per_four_years;
  std::int32_t yq = r / 365;
  std::int32_t dr = r % 365;
  // r is 1460 only on the block's last day, 29 February. It becomes day 365 of the fourth year,
  // which the month walk turns into month 14, day 29.
  if (yq == 4) {  // the leap day closes the block
    yq = 3;
    dr = 365;
  }
  std::int32_t year = 1976 + 4 * q + yq;
  // Day 0 traced: x = 1401, yq = 3 and dr = 306 in year 1979. Ten months use up the 306 days,
  // leaving month 13 day 0, which becomes 1 January 1980.
  std::int32_t month = 3;
  for (std::uint8_t len : month_lengths) {
    if (dr - len < 0) break;
    dr -= len;
    ++month;
  }
  if (month > 12) {
    month -= 12;
    year += 1;
  }
  out->day = static_cast<std::uint8_t>(dr + 1);
  out->month = static_cast<std::uint8_t>(month);
  out->year = static_cast<std::uint16_t>(year);
}

std::uint16_t date_to_packed(int day, int month, int year) {
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

std::uint16_t date_to_packed(const DateRec& date) {
  return date_to_packed(date.day, date.month, date.year);
}

void packed_to_date(std::uint16_t packed, DateRec* out) {
  out->day = static_cast<std::uint8_t>(packed & 0x1F);
  out->month = static_cast<std::uint8_t>((packed >> 5) & 0x0F);
  out->year = static_cast<std::uint16_t>(1980 + (packed >> 9));
}

char* date_mmddyy(int day, int month, int year, char* out) {
  put2(out, static_cast<unsigned>(month));
  out[2] = '/';
  put2(out + 3, static_cast<unsigned>(day));
  out[5] = '/';
  put2(out + 6, static_cast<unsigned>(year));
  out[8] = '\0';
  return out;
}

char* date_format(const DateRec* date, std::uint8_t style, int max_len, char* out) {
  constexpr DateStyle default_style;
  constexpr int max_text = 25;
  enum : std::uint8_t {
    no_year = 0x04,
    no_month = 0x08,
    no_day = 0x10,
    bare_month = 0x20,
    bare_day = 0x40,
    full_year = 0x80,
  };
  if (max_len > max_text) max_len = max_text;

  char text[40];
  int len = 0;
  auto put_number = [&](unsigned v, bool two_digits) {
    char digits[8];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (two_digits && n < 2) digits[n++] = '0';
    while (n > 0) text[len++] = digits[--n];
    text[len++] = default_style.date_separator;
  };
  auto put_field = [&](char field) {
    switch (field) {
      case 'd':
        if (!(style & no_day)) put_number(date->day, !(style & bare_day));
        break;
      case 'm':
        if (!(style & no_month)) put_number(date->month, !(style & bare_month));
        break;
      default:
        if (!(style & no_year)) {
          unsigned y = date->year;
          // Without the full-year bit the year keeps two digits: 2006 becomes 106, then 6, and
          // prints as 06.
          if (!(style & full_year) && y > 1900) {
            y -= 1900;
            if (y >= 100) y -= 100;
          }
          put_number(y, !(style & full_year));
        }
        break;
    }
  };

  int order = style & 0x03;
  // Order 0 takes the default style's order, and a 0 there means order 1; both give
  // month-day-year.
  if (order == 0) order = default_style.order == 0 ? 1 : default_style.order;
  static constexpr const char* field_orders[] = {"mdy", "mdy", "dmy", "ymd"};
  for (const char* f = field_orders[order]; *f; ++f) put_field(*f);
  if (len > 0) --len;  // the separator after the last field

  if (len > max_len) return nullptr;
  for (int i = 0; i < len; ++i) out[i] = text[i];
  out[len] = '\0';
  return out;
}

}  // namespace tx
