// The bytes a listing holds, built independently of the listing code for comparison:
// box lines, totals lines, entries and bulletin lines.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tx::testing {

inline std::string rep(std::size_t n, char c) { return std::string(n, c); }
inline std::string sp(std::size_t n) { return rep(n, ' '); }
inline std::string left(const std::string& s, std::size_t w) {
  return s.size() >= w ? s.substr(0, w) : s + sp(w - s.size());
}
inline std::string right(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : sp(w - s.size()) + s;
}
inline std::string centred(const std::string& text, std::size_t width) {
  std::size_t pad = width - text.size();
  return sp(pad / 2) + text + sp(pad - pad / 2);
}
// A number with ',' between groups of three digits.
inline std::string grouped(std::uint64_t v) {
  std::string digits = std::to_string(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A box line: left, 76 copies of fill, right, CR LF.
inline std::string box(char l, char fill, char r) { return l + rep(76, fill) + r + "\r\n"; }
inline std::string double_blank() { return box('\xba', ' ', '\xba'); }
inline std::string program_line() {
  return "\xc8" + rep(30, '\xcd') + "\xb5TALLYDEX v1.3 \xc6" + rep(30, '\xcd') + "\xbc\r\n";
}

// The upper part of an area box.
inline std::string area_upper(const std::string& title, const std::string& today) {
  return "\r\n" + box('\xc9', '\xcd', '\xbb') + double_blank() + "\xba" + centred(title, 76) +
         "\xba\r\n\xba" + sp(24) + "Listing created on " + today + sp(25) + "\xba\r\n";
}
// The lower part of an area box with `first` (a totals line, or the blank line) on top.
inline std::string area_lower(const std::string& first) {
  return first + "\r\n" + program_line() + "\r\n";
}
inline std::string area_blank() { return "\xba" + sp(76) + "\xba"; }
// "Bytes: " and the byte total after a run of spaces: the total padded to 15 characters;
// a longer one in full, with as many spaces fewer before "Bytes:".
inline std::string totals_bytes(std::size_t spaces, std::uint64_t bytes) {
  const std::string b = grouped(bytes);
  const std::size_t extra = b.size() > 15 ? b.size() - 15 : 0;
  return sp(spaces - extra) + "Bytes: " + b + sp(15 - b.size() + extra);
}
inline std::string area_totals(std::uint32_t files, std::uint64_t bytes) {
  return "\xba   Files: " + left(grouped(files), 14) + totals_bytes(29, bytes) + " \xba";
}
// The area box as the subject listings repeat it (placeholder left blank).
inline std::string area_header(const std::string& title, const std::string& today) {
  return area_upper(title, today) + area_lower(area_blank());
}

inline std::string subject_upper(const std::string& title) {
  return "\r\n" + box('\xda', '\xc4', '\xbf') + box('\xb3', ' ', '\xb3') + "\xb3" +
         centred(title, 76) + "\xb3\r\n" + box('\xb3', ' ', '\xb3');
}
inline std::string subject_blank() { return "\xb3" + sp(76) + "\xb3"; }
inline std::string subject_totals(std::uint32_t files, std::uint64_t bytes) {
  return "\xb3   Files: " + left(grouped(files), 14) + totals_bytes(30, bytes) + "\xb3";
}
inline std::string subject_lower(const std::string& first) {
  return first + "\r\n" + box('\xc0', '\xc4', '\xd9') + "\r\n";
}
// A whole subject box with its totals.
inline std::string subject_box(const std::string& title, std::uint32_t files,
                               std::uint64_t bytes) {
  return subject_upper(title) + subject_lower(subject_totals(files, bytes));
}

inline std::string new_since_line(const std::string& date) {
  return "\xba" + sp(26) + "New Files since " + date + sp(26) + "\xba\r\n";
}

// The CONDENSED line of an entry; size is the size column as shown.
inline std::string condensed(const std::string& name, const std::string& size,
                             const std::string& date, const std::string& summary) {
  return left(name, 12) + " " + size + "  " + date + "  " +
         (summary.empty() ? "" : left(summary, 44)) + "\r\n";
}
// The size column: bytes below 10,000,000, else megabytes rounded half up to one decimal.
inline std::string size_column(std::uint32_t size) {
  if (size < 10000000) return right(grouped(size), 10);
  const std::uint64_t tenths = (std::uint64_t{size} + 50000) / 100000;
  return right(grouped(tenths / 10) + "." + std::to_string(tenths % 10) + "M", 10);
}

inline std::string enhanced(const std::string& condensed_line, std::int32_t accesses,
                            const std::string& last_access, const std::string& body,
                            const std::string& separator) {
  return condensed_line + sp(15) + "Total Accesses = " + left(grouped(accesses), 12) + sp(4) +
         "Last Access = " + last_access + "\r\n\r\n" + body + "\r\n" + separator;
}

// Bulletins. A count too long for its field is written in full (right() keeps it whole).
inline std::string bulletin_heading(const std::string& dash_date) {
  return std::string("\x1b[0m\x1b[1;37m\r\n\r\n") + centred("Master File Listing", 79) +
         "\r\n\r\n" + centred("Generated by TALLYDEX Version 1.3", 79) + "\r\n\r\n" +
         centred("Listing Created on " + dash_date, 79) + "\r\n\r\n" + sp(55) +
         "\x1b[1;32mFiles" + sp(9) + "\x1b[1;35mBytes\r\n\r\n";
}
inline std::string bulletin_forum(int number, const std::string& title) {
  return "\x1b[1;37mForum " + left(std::to_string(number), 3) + " - \x1b[1;33m" + title + "\r\n";
}
inline std::string bulletin_subject(int number, const std::string& title, std::uint32_t files,
                                    std::uint64_t bytes) {
  return "   \x1b[1;37mSubject " + left(std::to_string(number), 4) + " - \x1b[1;36m" +
         left(title, 35) + " \x1b[1;32m" + right(grouped(files), 7) + "  \x1b[1;35m" +
         right(grouped(bytes), 15) + "\r\n";
}
inline std::string bulletin_area_totals(std::uint32_t files, std::uint64_t bytes) {
  return sp(53) + "\x1b[0;37m" + rep(8, '-') + sp(3) + rep(14, '-') + "\r\n" + sp(47) +
         "\x1b[1;33m" + right(grouped(files), 14) + "  " + right(grouped(bytes), 15) + "\r\n";
}
inline std::string bulletin_grand_totals(std::uint32_t files, std::uint64_t bytes) {
  return "\r\n" + sp(53) + "\x1b[0;37m" + rep(8, '=') + sp(3) + rep(14, '=') + "\r\n" +
         sp(47) + "\x1b[1;37m" + right(grouped(files), 14) + "  " + right(grouped(bytes), 15) +
         "\r\n\r\n";
}

// The local date `days_ago` days before today, as MM/DD/YY (or MM-DD-YY with dash).
inline std::string days_ago_text(int days_ago, char separator = '/') {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  using namespace std::chrono;
  sys_days day = sys_days(year_month_day(year(local.tm_year + 1900),
                                         month(static_cast<unsigned>(local.tm_mon + 1)),
                                         std::chrono::day(static_cast<unsigned>(local.tm_mday)))) -
                 days(days_ago);
  year_month_day ymd(day);
  char out[16];
  std::snprintf(out, sizeof out, "%02u%c%02u%c%02d", static_cast<unsigned>(ymd.month()), separator,
                static_cast<unsigned>(ymd.day()), separator, static_cast<int>(ymd.year()) % 100);
  return out;
}

}  // namespace tx::testing
