// The style and script written into every web page (see listing/web_page.h): byte strings
// of CSS and JavaScript, the same for every page.
#pragma once

namespace tx {

// The page's style sheet, written inside <style>.
extern const char* const web_page_style;
// The page's script, written inside <script> at the end of the body; it waits for the
// document to be loaded before it touches it.
extern const char* const web_page_script;

}  // namespace tx
