// Record text for the web pages and feeds: code page 437 made Unicode (UTF-8) and escaped
// for HTML and XML in one pass over a table, numbers grouped, dates in ISO 8601, and the
// names made into fragment identifiers and URL path parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tx {

struct DateRec;

// Appends CP437 text as escaped UTF-8, fit for HTML text and attribute values and for XML
// 1.0: '<', '>', '&', '"' and '\'' become character references, every other printable byte
// its Unicode character, TAB stays, and every other control byte (and DEL) a space, as
// the listings treat them. No byte of text can add markup. With line_break, a line end
// (CR LF, a lone CR or a lone LF) becomes line_break; without it, a space per byte.
void append_web_text(std::string& out, std::string_view text, const char* line_break = nullptr);

// Appends value in decimal with a comma between groups of three digits ("1,234,567").
void append_grouped(std::string& out, std::uint64_t value);

// Appends value in decimal.
void append_decimal(std::string& out, std::uint64_t value);

// Appends date as YYYY-MM-DD.
void append_iso_date(std::string& out, const DateRec& date);

// Appends name (its first 256 bytes: a record's name has 13 at most) as a fragment
// identifier part that is the same for the same name and differs for different names:
// ASCII letters, digits, '.' and '-' as they are, any other byte '_' and two upper-case
// hex digits.
void append_anchor_part(std::string& out, std::string_view name);

// Appends a file name as one part of a URL path: unreserved ASCII as it is, any other
// byte percent-encoded.
void append_url_part(std::string& out, std::string_view name);

}  // namespace tx
