// The style and script written into every web page (see listing/web.h): byte strings of
// CSS and JavaScript, the same for every page. Neither loads anything from the network.
#pragma once

#include <string_view>

namespace tx {

// The page's style sheet, written inside <style>: light page, contrast of every text at
// least 4.5:1, new entries marked by a word and a bar, a print layout without the filter.
extern const std::string_view web_page_style;
// The page's script, written inside <script> at the end of the body: shows the filter box,
// filters the entry rows by name, summary and description, and sorts them when a sortable
// column head is clicked. It waits for the document to be loaded before it touches it.
extern const std::string_view web_page_script;

}  // namespace tx
