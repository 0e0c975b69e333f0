#include "listing/web_assets.h"

namespace tx {

// Colours and their contrast ratios (WCAG 2 relative luminance):
//   text #1b1b1b on the page #fbfaf6 16.5:1, on the table head #e9edf2 14.6:1, on a row
//   under the pointer #f1efe7 15.0:1, on the filter field #fff 17.2:1;
//   muted text #52565c (totals, dates of last access) on the page 7.1:1, on the
//   table head 6.3:1, under the pointer 6.4:1; links #1d4f91 on the page 7.8:1, under the
//   pointer 7.1:1; the "NEW" mark #6b3a00 on #fff0c2 8.3:1; its bar and frame #a86f00 on
//   the page 4.1:1 (a mark that is not text, which needs 3:1); the filter field's frame
//   #767676 on #fff 4.5:1.
// New entries carry the word "NEW" beside the name as well as the bar, so no meaning rests on
// colour alone. Subjects outside the window are not laid out until they are scrolled to
// (content-visibility), which keeps a page of hundreds of thousands of rows quick to open;
// printed, every table is laid out, the filter box and contents are left out, and the table
// head repeats on every sheet. A table's caption says what the heading above it says: it is
// read aloud, not shown. The columns are those of the page's table head: name, size, upload
// date, downloads, last access, summary and description.
const std::string_view web_page_style = R"css(
:root {
  --ink: #1b1b1b;
  --paper: #fbfaf6;
  --muted: #52565c;
  --accent: #1d4f91;
  --rule: #d6d3ca;
  --head: #e9edf2;
  --hover: #f1efe7;
  --new-ink: #6b3a00;
  --new-paper: #fff0c2;
  --new-bar: #a86f00;
  color-scheme: light;
}
html { background: var(--paper); color: var(--ink); }
body {
  margin: 0 auto;
  padding: 0.5rem 1.25rem 3rem;
  max-width: 86rem;
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
}
a { color: var(--accent); }
a:hover { text-decoration-thickness: 2px; }
:focus-visible { outline: 2px solid var(--accent); outline-offset: 2px; }
h1, h2, h3 { line-height: 1.2; margin: 1.5em 0 0.35em; }
h1 { font-size: 2rem; margin: 0.6em 0 0.1em; }
h2 { font-size: 1.45rem; padding-bottom: 0.2em; border-bottom: 2px solid var(--rule); }
h3 { font-size: 1.15rem; }
header .level { margin: 0; font-size: 1.2rem; }
header .created, .totals, footer { color: var(--muted); }
header .created { margin: 0.2em 0 0; }
.totals { margin: 0.2em 0 0.8em; font-variant-numeric: tabular-nums; }
footer { margin-top: 2.5rem; border-top: 2px solid var(--rule); }
footer .totals { font-weight: 600; color: var(--ink); }
nav h2 { font-size: 1.15rem; border: 0; margin-top: 1.2em; }
nav ul { margin: 0.3em 0; padding-left: 1.3em; }
nav > ul { columns: 20rem; column-gap: 2.5rem; padding-left: 0; list-style: none; }
nav > ul > li { break-inside: avoid; margin-bottom: 0.5em; }
nav > ul > li > a { font-weight: 600; }
nav li li { font-size: 0.93em; }
#tools {
  display: flex;
  flex-wrap: wrap;
  align-items: center;
  gap: 0.4rem 1rem;
  margin: 1rem 0 0;
  padding: 0.6rem 0.8rem;
  background: var(--head);
  border-radius: 6px;
}
#tools[hidden] { display: none; }
#tools label { font-weight: 600; }
#filter {
  width: 22rem;
  max-width: 70vw;
  margin-left: 0.4em;
  padding: 0.3em 0.5em;
  font: inherit;
  font-weight: normal;
  color: var(--ink);
  background: #fff;
  border: 1px solid #767676;
  border-radius: 4px;
}
#shown { color: var(--muted); font-variant-numeric: tabular-nums; }
section[hidden] { display: none; }
section.subject { content-visibility: auto; contain-intrinsic-size: auto 40rem; }
table.files {
  width: 100%;
  margin: 0.3em 0 0.4em;
  border-collapse: collapse;
  font-variant-numeric: tabular-nums;
}
table.files caption {
  position: absolute;
  width: 1px;
  height: 1px;
  overflow: hidden;
  clip-path: inset(50%);
  white-space: nowrap;
}
table.files th, table.files td {
  padding: 0.35em 0.6em;
  text-align: left;
  vertical-align: top;
  border-bottom: 1px solid var(--rule);
}
table.files thead th {
  font-weight: 600;
  white-space: nowrap;
  background: var(--head);
  border-bottom: 2px solid #b9b5aa;
}
table.files th button {
  padding: 0;
  font: inherit;
  color: inherit;
  text-align: inherit;
  background: none;
  border: 0;
  cursor: pointer;
}
table.files th button::after { content: " \2195"; color: var(--muted); }
table.files th[aria-sort="ascending"] button::after { content: " \25B2"; color: var(--ink); }
table.files th[aria-sort="descending"] button::after { content: " \25BC"; color: var(--ink); }
table.files th:nth-child(2), table.files th:nth-child(4),
table.files td:nth-child(2), table.files td:nth-child(4) { text-align: right; }
table.files td:nth-child(-n+5) { white-space: nowrap; }
table.files td:nth-child(5) { color: var(--muted); }
table.files td:first-child {
  font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace;
  font-size: 0.93em;
  font-weight: 600;
}
table.files td b { font-weight: 600; }
table.files td p { margin: 0.15em 0 0; white-space: pre-wrap; overflow-wrap: anywhere; }
table.files tr.new td:first-child { box-shadow: inset 4px 0 0 var(--new-bar); }
table.files tr.new td:first-child::after {
  content: "new";
  margin-left: 0.5em;
  padding: 0.05em 0.35em;
  font: 700 0.72em/1.2 system-ui, sans-serif;
  letter-spacing: 0.04em;
  text-transform: uppercase;
  vertical-align: 0.12em;
  color: var(--new-ink);
  background: var(--new-paper);
  border: 1px solid var(--new-bar);
  border-radius: 3px;
}
table.files tbody tr:hover td { background: var(--hover); }
@media (max-width: 40rem) {
  body { padding: 0.5rem 0.6rem 2rem; }
  table.files th, table.files td { padding: 0.3em 0.35em; }
}
@media print {
  :root { --ink: #000; --paper: #fff; --muted: #333; }
  body { max-width: none; padding: 0; font-size: 9pt; }
  #tools, nav { display: none; }
  a { color: inherit; text-decoration: none; }
  h1, h2, h3, caption { break-after: avoid; }
  section.subject { content-visibility: visible; }
  table.files thead { display: table-header-group; }
  table.files tr { break-inside: avoid; }
  table.files thead th, table.files tbody tr:hover td { background: none; }
  table.files th button::after { content: none; }
  table.files tr.new td:first-child { box-shadow: inset 3px 0 0 #000; }
  table.files tr.new td:first-child::after { color: #000; background: none; border-color: #000; }
}
)css";

// The filter and the sorting. The filter box (#filter, inside #tools, which the page writes
// hidden and the script shows) hides every entry row whose name, summary and description do
// not hold the typed text, case-blind, 150 ms after the last key (Enter at once), says the
// count in #shown and hides the sections left without a shown row. The texts are lower-cased
// once, at the first filtering, and a row's hidden flag is touched only when it changes.
// A click on a column head with data-sort (its text put in a button, for the keyboard) sorts
// the rows of every table by that column, ascending, then descending at the next click: by
// the cell's data-value where it has one, else by its text (the number it starts with, commas
// left out, for size and downloads; the text itself for name and date); ties keep the page's
// order. It moves the rows in one fragment per table and says the order in aria-sort.
const std::string_view web_page_script = R"js(
"use strict";
(function () {
  var DEBOUNCE_MS = 150;

  function start() {
    var tables = Array.prototype.filter.call(document.querySelectorAll("table.files"),
                                             function (table) { return table.tBodies.length > 0; });
    var rows = [];       // every entry row of the page (a table body's rows), in the order written
    var owner = [];      // rows[i]'s table, as an index into tables
    var shownRows = [];  // rows[i] is not hidden by the filter
    var texts = null;    // lower-case name, summary and description of rows[i] (makeTexts)
    tables.forEach(function (table, t) {
      var list = table.tBodies[0].rows;
      for (var i = 0; i < list.length; i++) {
        rows.push(list[i]);
        owner.push(t);
        shownRows.push(!list[i].hidden);
      }
    });

    // Every section of the page, and the sections around each table, innermost first.
    var sections = Array.prototype.slice.call(document.getElementsByTagName("section"));
    var tableSections = tables.map(function (table) {
      var chain = [];
      for (var s = table.closest("section"); s; s = s.parentElement.closest("section")) {
        chain.push(sections.indexOf(s));
      }
      return chain;
    });

    // The lower-case texts of the rows (the name cell, then the summary and the description
    // in the last cell, one a line), a slice of rows at a time while the browser is idle (so
    // that the first filtering finds them made), or all at once when the filter needs them
    // first.
    var textsMade = false;
    var gathered = 0;  // rows whose text is made
    function makeTexts(more) {
      if (!texts) texts = new Array(rows.length);
      while (gathered < rows.length) {
        var cells = rows[gathered].cells;
        var text = cells.length > 0 ? cells[0].textContent : "";
        for (var part = cells.length > 1 ? cells[cells.length - 1].firstElementChild : null; part;
             part = part.nextElementSibling) {
          text += "\n" + part.textContent;
        }
        texts[gathered] = text.toLowerCase();
        if (++gathered % 256 === 0 && !more()) return;
      }
      textsMade = true;
    }
    function makeTextsWhenIdle() {
      var idle = window.requestIdleCallback || function (work) {
        return setTimeout(function () {
          var end = Date.now() + 15;
          work({ timeRemaining: function () { return end - Date.now(); } });
        }, 50);
      };
      idle(function slice(deadline) {
        if (textsMade) return;
        makeTexts(function () { return deadline.timeRemaining() > 2; });
        if (!textsMade) idle(slice);
      });
    }

    // ---- filter
    var tools = document.getElementById("tools");
    var box = document.getElementById("filter");
    var count = document.getElementById("shown");
    var total = rows.length;

    function say(n) {
      if (!count) return;
      var files = function (k) { return k.toLocaleString("en-US") + (k === 1 ? " file" : " files"); };
      count.textContent = n === total ? files(total) : n.toLocaleString("en-US") + " of " + files(total) + " shown";
    }

    function apply() {
      var query = box.value.trim().toLowerCase();
      if (query && !textsMade) makeTexts(function () { return true; });
      var perTable = new Int32Array(tables.length);
      var n = 0;
      for (var i = 0; i < rows.length; i++) {
        var show = !query || texts[i].indexOf(query) >= 0;
        if (show !== shownRows[i]) {
          shownRows[i] = show;
          rows[i].hidden = !show;
        }
        if (show) { n++; perTable[owner[i]]++; }
      }
      var perSection = new Int32Array(sections.length);
      tableSections.forEach(function (chain, t) {
        chain.forEach(function (k) { perSection[k] += perTable[t]; });
      });
      sections.forEach(function (s, k) {
        var hide = query !== "" && perSection[k] === 0;
        if (s.hidden !== hide) s.hidden = hide;
      });
      say(n);
    }

    if (box) {
      var timer = 0;
      box.addEventListener("input", function () {
        clearTimeout(timer);
        timer = setTimeout(apply, box.value ? DEBOUNCE_MS : 0);
      });
      box.addEventListener("keydown", function (e) {
        if (e.key === "Enter") { clearTimeout(timer); apply(); }
      });
      if (box.value) apply(); // a value the browser kept from before a reload
    }
    if (tools) tools.hidden = false;
    say(shownRows.filter(Boolean).length);
    if (box) makeTextsWhenIdle();

    // ---- sort
    var order = rows.map(function (_, i) { return i; });
    var keys = {};      // column -> sort key of rows[i]
    var current = null; // column sorted by, with its direction
    var headers = Array.prototype.slice.call(document.querySelectorAll("table.files th[data-sort]"));

    function keysOf(column) {
      if (keys[column]) return keys[column];
      var numeric = column === "size" || column === "downloads";
      var where = tables.map(function (table) {
        var th = table.querySelector('th[data-sort="' + column + '"]');
        return th ? th.cellIndex : -1;
      });
      var out = numeric ? new Float64Array(rows.length) : new Array(rows.length);
      for (var i = 0; i < rows.length; i++) {
        var cell = where[owner[i]] < 0 ? null : rows[i].firstElementChild;
        for (var c = where[owner[i]]; c > 0 && cell; c--) cell = cell.nextElementSibling;
        var v = !cell ? "" : cell.hasAttribute("data-value") ? cell.getAttribute("data-value") : cell.textContent;
        out[i] = numeric ? parseInt(v.replace(/,/g, ""), 10) || 0 : v;
      }
      keys[column] = out;
      return out;
    }

    function sortBy(column) {
      var dir = current && current.column === column ? -current.dir : 1;
      var k = keysOf(column);
      order.sort(function (a, b) {
        var x = k[a], y = k[b];
        if (x < y) return -dir;
        if (x > y) return dir;
        return a - b;
      });
      // The bodies are taken out of the document while their rows are put in order, so that
      // the document changes once per table.
      var bodies = tables.map(function (table) { return table.tBodies[0]; });
      var places = bodies.map(function (body) {
        var place = { parent: body.parentNode, next: body.nextSibling };
        place.parent.removeChild(body);
        return place;
      });
      for (var i = 0; i < order.length; i++) bodies[owner[order[i]]].appendChild(rows[order[i]]);
      bodies.forEach(function (body, t) { places[t].parent.insertBefore(body, places[t].next); });
      current = { column: column, dir: dir };
      headers.forEach(function (th) {
        if (th.getAttribute("data-sort") === column) {
          th.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
        } else if (th.hasAttribute("aria-sort")) {
          th.removeAttribute("aria-sort");
        }
      });
    }

    headers.forEach(function (th) {
      var button = document.createElement("button");
      button.type = "button";
      while (th.firstChild) button.appendChild(th.firstChild);
      th.appendChild(button);
      th.addEventListener("click", function () { sortBy(th.getAttribute("data-sort")); });
    });
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
)js";

}  // namespace tx
