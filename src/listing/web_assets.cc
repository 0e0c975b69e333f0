#include "listing/web_assets.h"

namespace tx {

const char* const web_page_style =
    "body{font-family:sans-serif;color:#111;background:#fff}"
    "table.files{border-collapse:collapse}"
    "th,td{text-align:left;vertical-align:top;padding:2px 6px}"
    "tr.new td.name{font-weight:bold}"
    "@media print{#tools{display:none}}\n";

const char* const web_page_script =
    "document.addEventListener('DOMContentLoaded',function(){"
    "var t=document.getElementById('tools');if(t)t.hidden=false;});\n";

}  // namespace tx
