// Whole listing runs over boards built by mkfilebase: the bytes of every kind of listing
// and bulletin, NEW selection, HEADER files, up-to-date listings, failures that the run
// survives, and an early stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "board_fixture.h"
#include "expected.h"

namespace tx::testing {
namespace {

using json = nlohmann::json;

// One area of three subjects (one without files), a private and an offline entry, files
// on both sides of a 7-day cut-off, and a second area sharing subject number 1.
json basic_board() {
  return json::parse(R"({
    "areas": [
      { "number": 1, "name": "Utilities", "dir": "C:\\BBS\\UTIL",
        "subjects": [ { "number": 1, "title": "Archivers" }, { "number": 2, "title": "Disk tools" },
                      { "number": 3, "title": "Empty" } ] },
      { "number": 2, "name": "Other", "dir": "C:\\BBS\\OTHER",
        "subjects": [ { "number": 1, "title": "Misc" } ] }
    ],
    "file_defaults": { "area": 1 },
    "files": [
      { "name": "PKZ204G.EXE", "subject": 1, "size": 202574, "upload_days_ago": 5,
        "last_access_days_ago": 2, "access_count": 1234, "summary": "Archiver",
        "description": "Fast.\r\nShareware." },
      { "name": "ARJ.EXE", "subject": 1, "size": 1000, "upload_days_ago": 30, "summary": "Arj" },
      { "name": "SECRET.ZIP", "subject": 1, "size": 77, "upload_days_ago": 1, "access_level": 110 },
      { "name": "DISK.ZIP", "subject": 2, "size": 5000, "upload_days_ago": 7, "summary": "Disk" },
      { "name": "OLD.ZIP", "subject": 2, "size": 800, "upload_days_ago": 8, "summary": "Old" },
      { "name": "GONE.ZIP", "subject": 2, "size": 1234, "upload_days_ago": 100, "offline": true,
        "summary": "Gone" },
      { "name": "OTHER.ZIP", "area": 2, "subject": 1, "size": 9, "upload_days_ago": 2 }
    ]
  })");
}

class basic_run : public board_test {
 protected:
  void SetUp() override {
    build(basic_board());
    cutoff = new_since_date(7);
    set_slots(settings.master_outputs, {out("M.CON"), out("M.ENH"), out("M.RAW"), out("M.BUL"),
                                        "", out("M.NEW")});
    settings.master_new_since = cutoff;
    st.master_new_since = cutoff;
  }

  // Area 1 with every listing at the area level and subject 1, CONDENSED for the others.
  area_def utilities() {
    area_def a = make_area(1, "Utilities",
                           {out("A1.CON"), out("A1.ENH"), out("A1.RAW"), out("A1.BUL"), "",
                            out("A1.NEW")},
                           cutoff);
    add_subject(a, 1, "Archivers", {out("S1.CON"), out("S1.ENH"), out("S1.RAW"), "", "",
                                    out("S1.NEW")}, cutoff);
    add_subject(a, 2, "Disk tools", {out("S2.CON")});
    add_subject(a, 3, "Empty", {out("S3.CON")});
    return a;
  }

  std::uint16_t cutoff = 0;
  // The CONDENSED entries of area 1 and the titles of its subject boxes.
  const std::string arj = condensed("ARJ.EXE", size_column(1000), days_ago_text(30), "Arj");
  const std::string pkz = condensed("PKZ204G.EXE", size_column(202574), days_ago_text(5), "Archiver");
  const std::string disk = condensed("DISK.ZIP", size_column(5000), days_ago_text(7), "Disk");
  const std::string gone = condensed("GONE.ZIP", "OFFLINE", days_ago_text(100), "Gone");
  const std::string old = condensed("OLD.ZIP", size_column(800), days_ago_text(8), "Old");
  const std::string s1 = "Subject 1    - Archivers";
  const std::string s2 = "Subject 2    - Disk tools";
  const std::string s3 = "Subject 3    - Empty";
};

TEST_F(basic_run, EveryListingHoldsTheBytesOfItsBoxesEntriesAndTotals) {
  run({utilities()});
  const std::string today = today_mmddyy();
  const std::string header = area_header("Utilities", today);

  // Subject listings: the area's header, the subject box with its totals, the entries.
  EXPECT_EQ(file("S1.CON"), header + subject_box(s1, 2, 203574) + arj + pkz);
  EXPECT_EQ(file("S2.CON"), header + subject_box(s2, 3, 7034) + disk + gone + old);
  EXPECT_EQ(file("S3.CON"), header + subject_box(s3, 0, 0));
  EXPECT_EQ(file("S1.RAW"), "ARJ.EXE\r\nPKZ204G.EXE\r\n");

  const std::string separator = rep(79, '\xc4') + "\r\n";
  EXPECT_EQ(file("S1.ENH"),
            header + subject_box(s1, 2, 203574) + separator +
                enhanced(arj, 0, days_ago_text(30), "", separator) +
                enhanced(pkz, 1234, days_ago_text(2), "Fast.  Shareware.", separator));

  // Area and master listings: the area box with the area's totals, then every subject.
  const std::string sections = subject_box(s1, 2, 203574) + arj + pkz +
                               subject_box(s2, 3, 7034) + disk + gone + old +
                               subject_box(s3, 0, 0);
  const std::string area_box =
      area_upper("Utilities", today) + double_blank() + area_lower(area_totals(5, 210608));
  EXPECT_EQ(file("A1.CON"), area_box + sections);
  EXPECT_EQ(file("M.CON"), file("A1.CON"));
  EXPECT_EQ(file("A1.RAW"), "ARJ.EXE\r\nPKZ204G.EXE\r\nDISK.ZIP\r\nGONE.ZIP\r\nOLD.ZIP\r\n");
  EXPECT_EQ(file("M.RAW"), file("A1.RAW"));
  EXPECT_EQ(file("M.ENH"), file("A1.ENH"));
  EXPECT_NE(file("A1.ENH").find(area_box + subject_box(s1, 2, 203574) + separator), std::string::npos);

  // NEW listings: files uploaded on or after the cut-off day (7 days ago), subject sections
  // only for subjects with a file that new.
  const std::string cut = days_ago_text(7);
  const std::string new_sections =
      subject_box(s1, 1, 202574) + pkz + subject_box(s2, 1, 5000) + disk;
  EXPECT_EQ(file("A1.NEW"), area_upper("Utilities", today) + new_since_line(cut) +
                                double_blank() + area_lower(area_totals(2, 207574)) +
                                new_sections);
  EXPECT_EQ(file("M.NEW"), file("A1.NEW"));
  EXPECT_EQ(file("S1.NEW"), area_upper("Utilities", today) + new_since_line(cut) +
                                area_lower(area_blank()) + subject_box(s1, 1, 202574) + pkz);

  // Bulletins.
  const std::string dash = days_ago_text(0, '-');
  const std::string area_lines =
      bulletin_forum(1, "Utilities") + bulletin_subject(1, "Archivers", 2, 203574) +
      bulletin_subject(2, "Disk tools", 3, 7034) + bulletin_subject(3, "Empty", 0, 0) +
      bulletin_area_totals(5, 210608);
  EXPECT_EQ(file("A1.BUL"), bulletin_heading(dash) + area_lines);
  EXPECT_EQ(file("M.BUL"), bulletin_heading(dash) + area_lines + bulletin_grand_totals(5, 210608));

  // The private entry is nowhere; the progress screen saw every listed file.
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/OUT")) {
    EXPECT_EQ(read_file(entry.path()).find("SECRET"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(ui.last_master.files, 5u);
  EXPECT_EQ(ui.last_master.bytes.value(), 210608u);
  EXPECT_EQ(ui.current_files.size(), 5u);
  EXPECT_EQ(ui.cells[listing_cell(level_master, format_new)], out("M.NEW"));
  EXPECT_EQ(ui.cells[listing_cell(level_subject, format_condensed)], out("S3.CON"));
  EXPECT_EQ(ui.cells[listing_cell(level_subject, format_new)], "None");
  EXPECT_EQ(ui.statuses.front(), "scan:Scanning file dates...");
  EXPECT_TRUE(st.unfinished.empty());

  // The filebase is byte for byte what was built.
  EXPECT_EQ(read_file(info.dat_path), std::string(info.filebase.dat.begin(), info.filebase.dat.end()));
  EXPECT_EQ(read_file(info.idx_path), std::string(info.filebase.idx.begin(), info.filebase.idx.end()));
}

// The subject index's key carries the area: a subject number used in two areas lists each
// area's own files. An area whose newest file is older than its cut-off gets no NEW listing.
TEST_F(basic_run, EachAreaListsOnlyItsOwnSubjectAndOldAreasGetNoNewListing) {
  area_def other = make_area(2, "Other", {out("A2.CON"), "", "", "", "", out("A2.NEW")},
                             new_since_date(1));
  add_subject(other, 1, "Misc", {out("O1.CON")});
  run({utilities(), other});
  const std::string today = today_mmddyy();
  const std::string misc = subject_box("Subject 1    - Misc", 1, 9) +
                           condensed("OTHER.ZIP", size_column(9), days_ago_text(2), "");
  EXPECT_EQ(file("O1.CON"), area_header("Other", today) + misc);
  EXPECT_EQ(file("S1.CON"), area_header("Utilities", today) + subject_box(s1, 2, 203574) + arj + pkz);
  EXPECT_EQ(file("A2.CON"),
            area_upper("Other", today) + double_blank() + area_lower(area_totals(1, 9)) + misc);
  EXPECT_EQ(file("M.CON"), file("A1.CON") + file("A2.CON"));
  EXPECT_FALSE(file_exists(out("A2.NEW")));
  EXPECT_EQ(ui.cells[listing_cell(level_area, format_new)], "None");
}

// "Today" is read whenever an area box or a bulletin heading is written, so a run that
// passes midnight dates its later areas with the new day.
DateRec clock_date;
void read_clock(DateRec* out) { *out = clock_date; }

TEST_F(basic_run, BoxesAndBulletinsShowTheDayTheyWereWrittenOn) {
  st.read_today = read_clock;
  clock_date.day = 31;
  clock_date.month = 12;
  clock_date.year = 2025;
  master_setup(st);
  area_def first = make_area(1, "Utilities", {out("A1.CON"), "", "", out("A1.BUL")});
  EXPECT_EQ(assemble_area(st, first), run_request::go_on);
  release_area(first);
  clock_date.day = 1;
  clock_date.month = 1;
  clock_date.year = 2026;
  area_def second = make_area(2, "Other", {out("A2.CON"), "", "", out("A2.BUL")});
  EXPECT_EQ(assemble_area(st, second), run_request::go_on);
  release_area(second);
  master_end(st);

  EXPECT_EQ(file("A1.CON"),
            area_upper("Utilities", "12/31/25") + double_blank() + area_lower(area_totals(0, 0)));
  EXPECT_EQ(file("A2.CON"),
            area_upper("Other", "01/01/26") + double_blank() + area_lower(area_totals(0, 0)));
  EXPECT_EQ(file("M.BUL").rfind(bulletin_heading("12-31-25"), 0), 0u);
  EXPECT_EQ(file("A1.BUL").rfind(bulletin_heading("12-31-25"), 0), 0u);
  EXPECT_EQ(file("A2.BUL").rfind(bulletin_heading("01-01-26"), 0), 0u);
}

TEST_F(basic_run, SecondRunLeavesUpToDateListingsAndRewritesTheMasterAndNewListings) {
  run({utilities()});
  const std::string master = file("M.CON");
  const std::string area_new = file("A1.NEW");
  const std::string subject_new = file("S1.NEW");
  for (const char* name : {"A1.CON", "A1.NEW", "S1.CON", "S1.NEW", "S2.CON", "M.CON"}) {
    append_file(out(name), "JUNK");
  }
  wire();
  run({utilities()});
  EXPECT_EQ(file("M.CON"), master);  // the area's records still reach the master
  for (const char* name : {"A1.CON", "S1.CON", "S2.CON"}) {
    const std::string text = file(name);
    EXPECT_EQ(text.substr(text.size() - 4), "JUNK") << name;
  }
  // NEW listings are never up to date: files drop out of them as days pass.
  EXPECT_EQ(file("A1.NEW"), area_new);
  EXPECT_EQ(file("S1.NEW"), subject_new);
  for (listing_format format : {format_condensed, format_enhanced, format_raw}) {
    EXPECT_EQ(ui.cells[listing_cell(level_area, format)], "None");
  }
  EXPECT_EQ(ui.cells[listing_cell(level_area, format_new)], out("A1.NEW"));
  EXPECT_EQ(ui.last_master.files, 5u);
}

// The names in OUT, sorted.
std::vector<std::string> out_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/OUT")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A stopped run puts none of its unfinished listings in place: a listing that existed
// keeps its complete old contents, a new one is never created, and no temporary file stays.
TEST_F(basic_run, StoppedRunLeavesEveryUnfinishedListingAsItWas) {
  ui.stop_at_check = 2;  // before the second record of subject 1
  master_setup(st);
  area_def a = utilities();
  EXPECT_EQ(assemble_area(st, a), run_request::stop);
  abandon_listings(st);
  release_area(a);
  EXPECT_TRUE(out_names(dir).empty());
  EXPECT_TRUE(st.unfinished.empty());
  EXPECT_EQ(settings.master_outputs.condensed.stream, nullptr);

  // A complete run, then one stopped over listings that are not up to date.
  wire();
  ui = recording_ui();
  run({utilities()});
  const std::vector<std::string> names = out_names(dir);
  std::vector<std::string> complete;
  for (const std::string& n : names) {
    complete.push_back(file(n));
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, out(n).c_str(), epoch, 0), 0);
  }
  wire();
  ui = recording_ui();
  ui.stop_at_check = 2;
  master_setup(st);
  a = utilities();
  EXPECT_EQ(assemble_area(st, a), run_request::stop);
  abandon_listings(st);
  release_area(a);
  EXPECT_EQ(out_names(dir), names);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(file(names[i]), complete[i]) << names[i];
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(basic_run, LogsEveryListingOpened) {
  const std::string log = dir + "/run.log";
  ASSERT_EQ(setenv("TX_LOG", log.c_str(), 1), 0);
  run({utilities()});
  unsetenv("TX_LOG");
  std::string expected;
  for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{
           {"M.CON", 32767}, {"M.ENH", 32767}, {"M.RAW", 32767}, {"M.NEW", 32767},
           {"A1.CON", 32767}, {"A1.ENH", 32767}, {"A1.RAW", 8192}, {"A1.NEW", 32767},
           {"S1.CON", 8192}, {"S1.ENH", 32767}, {"S1.RAW", 8192}, {"S1.NEW", 8192},
           {"S2.CON", 8192}, {"S3.CON", 8192}}) {
    expected += "Opening file: " + out(name) + "  Buffer size: " + std::to_string(size) + "\n";
  }
  EXPECT_EQ(read_file(log), expected);
}

TEST_F(basic_run, ListingThatCannotBeCreatedIsSkipped) {
  const std::string bulletin = out("NODIR/A1.BUL");
  area_def a = make_area(1, "Utilities", {out("A1.CON"), "", "", bulletin});
  const std::string missing = out("NODIR/SUBJECT1.CON");
  add_subject(a, 1, "Archivers", {missing});
  add_subject(a, 2, "Disk tools", {out("S2.CON")});
  run({std::move(a)});

  std::string upper = missing.substr(0, 20);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string message = "error:Can't open output file " + upper + "  Press ANY KEY";
  auto at = std::find(ui.statuses.begin(), ui.statuses.end(), message);
  ASSERT_NE(at, ui.statuses.end());
  ASSERT_NE(at + 1, ui.statuses.end());
  EXPECT_EQ(at[1], "notice:");
  EXPECT_FALSE(file_exists(missing));
  // The bulletin fails once, at its creation; its appends are skipped without a word.
  ASSERT_EQ(ui.printed.size(), 1u);
  EXPECT_EQ(ui.printed[0], "Can't open output file. (" + bulletin + ").  Press ANY KEY.");
  EXPECT_EQ(ui.waits, 1 + 1);
  // Each failure is reported once with its full path and the OS reason.
  EXPECT_EQ(ui.errors,
            (std::vector<std::string>{
                "Can't create output file " + bulletin + ": No such file or directory",
                "Can't create output file " + missing + ": No such file or directory"}));
  EXPECT_EQ(st.tally.failed, 2u);
  // The run went on: subject 1's records are in the area listing, subject 2 has its own.
  EXPECT_NE(file("A1.CON").find("PKZ204G.EXE"), std::string::npos);
  EXPECT_NE(file("S2.CON").find("DISK.ZIP"), std::string::npos);
}

TEST_F(basic_run, AreaWithoutSubjectsKeepsExistingListingsAndCreatesMissingOnes) {
  append_file(out("A9.CON"), "OLD LISTING");
  run({make_area(9, "Nothing", {out("A9.CON"), out("A9.ENH")})});
  EXPECT_EQ(file("A9.CON"), "OLD LISTING");
  EXPECT_EQ(ui.cells[listing_cell(level_area, format_condensed)], "None");
  EXPECT_EQ(file("A9.ENH"), area_upper("Nothing", today_mmddyy()) + double_blank() +
                                area_lower(area_totals(0, 0)));
}

TEST_F(basic_run, HeaderFilesSavedOnLinuxGoOutAsCp437WithCrLf) {
  // A byte order mark, UTF-8 text, bare LF line ends next to a CR LF one and a last line
  // without a line end.
  append_file(out("AREA.HDR"), "\xef\xbb\xbf" "Sysop\xe2\x80\x99s Caf\xc3\xa9\nSecond\r\n\nlast");
  append_file(out("SUBJ.HDR"), "Subject\n");
  area_def a = make_area(1, "Utilities", {out("A1.CON"), "", "", "", out("AREA.HDR")});
  add_subject(a, 1, "Archivers", {out("S1.CON"), "", "", "", out("SUBJ.HDR")});
  run({std::move(a)});
  const std::string area_text = "Sysop's Caf\x82\r\nSecond\r\n\r\nlast";
  EXPECT_EQ(file("A1.CON"), area_text + "Subject\r\n" + arj + pkz);
  EXPECT_EQ(file("S1.CON"), area_text + "Subject\r\n" + arj + pkz);
}

TEST_F(basic_run, HeaderFilesReplaceTheStandardBoxes) {
  const std::string area_text = "Header line one\r\nSecond line\r\n";
  const std::string subject_text = "Subject header\r\n";
  append_file(out("AREA.HDR"), area_text);
  append_file(out("SUBJ.HDR"), subject_text);
  area_def a = make_area(1, "Utilities",
                         {out("A1.CON"), "", "", out("A1.BUL"), out("AREA.HDR"), out("A1.NEW")},
                         cutoff);
  add_subject(a, 1, "Archivers", {out("S1.CON"), "", "", "", out("SUBJ.HDR")});
  add_subject(a, 2, "Disk tools", {out("S2.CON"), "", "", "", "", out("S2.NEW")}, cutoff);
  add_subject(a, 3, "Empty", {out("S3.CON"), "", "", "", out("MISSING.HDR")});
  run({std::move(a)});

  // No area box and no area totals line anywhere.
  EXPECT_EQ(file("A1.CON"), area_text + subject_text + arj + pkz + subject_box(s2, 3, 7034) +
                                disk + gone + old + subject_box(s3, 0, 0));
  EXPECT_EQ(file("M.CON"), file("A1.CON"));
  EXPECT_EQ(file("S1.CON"), area_text + subject_text + arj + pkz);
  EXPECT_EQ(file("S2.CON"), area_text + subject_box(s2, 3, 7034) + disk + gone + old);
  // The subject NEW listing begins with this area's header text.
  EXPECT_EQ(file("S2.NEW"), area_text + subject_box(s2, 1, 5000) + disk);
  EXPECT_EQ(file("A1.NEW"), subject_text + pkz + subject_box(s2, 1, 5000) + disk);
  EXPECT_NE(std::find(ui.statuses.begin(), ui.statuses.end(),
                      "notice:Can't open header file.  Using standard header."),
            ui.statuses.end());
  // The area bulletin has no Forum line, but its subject lines and totals.
  EXPECT_EQ(file("A1.BUL"), bulletin_heading(days_ago_text(0, '-')) +
                                bulletin_subject(1, "Archivers", 2, 203574) +
                                bulletin_subject(2, "Disk tools", 3, 7034) +
                                bulletin_subject(3, "Empty", 0, 0) +
                                bulletin_area_totals(5, 210608));
}

// Ignored names, a subject number above 99, and a master NEW listing over an area without one.
TEST_F(board_test, IgnoredFilesAreListedButDoNotCountAsNew) {
  build(json::parse(R"({
    "areas": [ { "number": 3, "name": "Lists", "dir": "C:\\BBS\\LISTS",
                 "subjects": [ { "number": 1, "title": "Lists" }, { "number": 300, "title": "Big" } ] } ],
    "files": [
      { "name": "FILES.LST", "area": 3, "subject": 1, "size": 10, "upload_days_ago": 1 },
      { "name": "OLDER.ZIP", "area": 3, "subject": 1, "size": 20, "upload_days_ago": 40 },
      { "name": "ALLFILES.TXT", "area": 3, "subject": 300, "size": 30, "upload_days_ago": 1 },
      { "name": "NEW.ZIP", "area": 3, "subject": 300, "size": 40, "upload_days_ago": 2 }
    ]
  })"));
  ASSERT_FALSE(HasFatalFailure());
  const std::uint16_t cutoff = new_since_date(7);
  set_slots(settings.master_outputs, {"", "", "", "", "", out("M.NEW")});
  st.master_new_since = cutoff;
  coll_insert(&settings.program_ignores, "ALLFILES.TXT");
  area_def a = make_area(3, "Lists", {out("A3.CON")});
  coll_insert(&a.ignores, "FILES.LST");
  add_subject(a, 1, "Lists", {out("S1.CON"), "", "", "", "", out("S1.NEW")}, cutoff);
  add_subject(a, 300, "Big", {out("S300.CON"), "", "", "", "", out("S300.NEW")}, cutoff);
  run({std::move(a)});

  const std::string files_lst = condensed("FILES.LST", size_column(10), days_ago_text(1), "");
  const std::string older = condensed("OLDER.ZIP", size_column(20), days_ago_text(40), "");
  const std::string allfiles = condensed("ALLFILES.TXT", size_column(30), days_ago_text(1), "");
  const std::string newzip = condensed("NEW.ZIP", size_column(40), days_ago_text(2), "");
  const std::string header = area_header("Lists", today_mmddyy());
  // The only newer file of subject 1 is ignored: no NEW listing, yet it is listed.
  EXPECT_FALSE(file_exists(out("S1.NEW")));
  EXPECT_EQ(file("S1.CON"), header + subject_box("Subject 1    - Lists", 2, 30) + files_lst + older);
  EXPECT_EQ(file("S300.NEW"), area_upper("Lists", today_mmddyy()) +
                                    new_since_line(days_ago_text(7)) + area_lower(area_blank()) +
                                    subject_box("Subject 300  - Big", 2, 70) + allfiles + newzip);
  // The master NEW listing takes the area's new files in the area's section; subject 1 has
  // no section there, so its ignored new file is not in it (nor in its totals).
  EXPECT_EQ(file("M.NEW"), area_upper("Lists", today_mmddyy()) +
                                 new_since_line(days_ago_text(7)) + double_blank() +
                                 area_lower(area_totals(2, 70)) +
                                 subject_box("Subject 300  - Big", 2, 70) + allfiles + newzip);
  EXPECT_EQ(st.counters.area_new_totals.files, 0u);
}

// NEW listings at the three levels over one area of two subjects: cut-offs of 7 days for
// the subjects and the area, 14 days for the master. FILES.LST is on the area's ignore
// list. Each case names the board's files, the NEW listings an earlier run left, and the
// sections every NEW listing must hold.
struct new_section {
  int subject;
  std::vector<std::string> files;  // in the subject index's order (by name)
};
// The sections of a NEW listing, or nullopt when the listing must not exist.
using new_sections = std::optional<std::vector<new_section>>;

struct new_listing_case {
  const char* name;
  const char* files;                 // JSON array, all in area 1
  std::vector<const char*> earlier;  // NEW listings present before the run
  bool subject2_header;              // subject 2 has a HEADER file
  new_sections s1, s2, area, master;
};

void PrintTo(const new_listing_case& c, std::ostream* os) { *os << c.name; }

using listed = std::vector<new_section>;
const listed none{};

// Subject 1 has a file within 7 days; subject 2's only file within 7 days is ignored, and
// its newest other file is within 14 days.
constexpr const char* ignored_newest_files =
    R"([{ "name": "NEW1.ZIP", "subject": 1, "size": 100, "upload_days_ago": 2 },
        { "name": "FILES.LST", "subject": 2, "size": 10, "upload_days_ago": 1 },
        { "name": "MID.ZIP", "subject": 2, "size": 20, "upload_days_ago": 10 }])";

const new_listing_case new_listing_cases[] = {
    // Subject 2 has no section at the subject and area levels, so its ignored file is in
    // neither (nor under subject 1). Within 14 days MID.ZIP opens subject 2's master
    // section, and the ignored file is listed there.
    {"IgnoredNewFileOnlyInSectionsItsSubjectOpened", ignored_newest_files, {}, false,
     listed{{1, {"NEW1.ZIP"}}}, std::nullopt, listed{{1, {"NEW1.ZIP"}}},
     listed{{1, {"NEW1.ZIP"}}, {2, {"FILES.LST", "MID.ZIP"}}}},
    // A subject's HEADER text starts its section only in the NEW listings its box would.
    {"SubjectHeaderOnlyWhereTheSubjectHasNewFiles", ignored_newest_files, {}, true,
     listed{{1, {"NEW1.ZIP"}}}, std::nullopt, listed{{1, {"NEW1.ZIP"}}},
     listed{{1, {"NEW1.ZIP"}}, {2, {"FILES.LST", "MID.ZIP"}}}},
    // A private upload is passed over by the date scan: no empty section, no listing.
    {"PrivateUploadOpensNoSection",
     R"([{ "name": "NEW1.ZIP", "subject": 1, "size": 100, "upload_days_ago": 2 },
         { "name": "SECRET.ZIP", "subject": 2, "size": 77, "upload_days_ago": 1, "access_level": 110 },
         { "name": "MID.ZIP", "subject": 2, "size": 20, "upload_days_ago": 10 }])",
     {}, false, listed{{1, {"NEW1.ZIP"}}}, std::nullopt, listed{{1, {"NEW1.ZIP"}}},
     listed{{1, {"NEW1.ZIP"}}, {2, {"MID.ZIP"}}}},
    // Nothing is new any more: the NEW listings an earlier run left are rewritten with
    // their heading only; a missing one is not created.
    {"EarlierNewListingsKeepOnlyTheirHeadingWhenNothingIsNew",
     R"([{ "name": "OLD1.ZIP", "subject": 1, "size": 100, "upload_days_ago": 30 },
         { "name": "OLD2.ZIP", "subject": 2, "size": 20, "upload_days_ago": 40 }])",
     {"S2.NEW", "A1.NEW"}, false, std::nullopt, none, none, none},
    // DOS dates from 2044 on have the top bit set; they are still the newest.
    {"UploadDated2045IsNew",
     R"([{ "name": "FUTURE.ZIP", "subject": 1, "size": 45, "upload_date": "2045-06-15" },
         { "name": "OLD2.ZIP", "subject": 2, "size": 20, "upload_days_ago": 40 }])",
     {}, false, listed{{1, {"FUTURE.ZIP"}}}, std::nullopt, listed{{1, {"FUTURE.ZIP"}}},
     listed{{1, {"FUTURE.ZIP"}}}},
};

class new_listings : public board_test,
                     public ::testing::WithParamInterface<new_listing_case> {
 protected:
  // The CONDENSED line of a file of the board, from its description.
  std::string entry_line(const std::string& name, std::uint32_t* size) const {
    for (const json& f : files) {
      if (f["name"] != name) continue;
      *size = f["size"].get<std::uint32_t>();
      std::string date;
      if (f.contains("upload_date")) {
        const std::string d = f["upload_date"];
        date = d.substr(5, 2) + "/" + d.substr(8, 2) + "/" + d.substr(2, 2);
      } else {
        date = days_ago_text(f["upload_days_ago"].get<int>());
      }
      return condensed(name, size_column(*size), date, "");
    }
    ADD_FAILURE() << "no file " << name;
    return "";
  }

  // The sections' bytes; adds their files and bytes to *count and *bytes.
  std::string sections(const std::vector<new_section>& list, std::uint32_t* count,
                       std::uint64_t* bytes) const {
    std::string text;
    for (const new_section& sec : list) {
      std::string entries;
      std::uint64_t sum = 0;
      for (const std::string& name : sec.files) {
        std::uint32_t size = 0;
        entries += entry_line(name, &size);
        sum += size;
      }
      const auto n = static_cast<std::uint32_t>(sec.files.size());
      *count += n;
      *bytes += sum;
      if (sec.subject == 2 && GetParam().subject2_header) {
        text += subject2_header_text + entries;
      } else {
        text += subject_box(sec.subject == 1 ? "Subject 1    - Archivers"
                                             : "Subject 2    - Disk tools",
                            n, sum) +
                entries;
      }
    }
    return text;
  }

  // An area or master NEW listing: the area box with its "New Files since" line and the
  // totals of what it lists (blank when nothing), then the sections.
  std::string area_level(const std::vector<new_section>& list, int days) const {
    std::uint32_t count = 0;
    std::uint64_t bytes = 0;
    const std::string body = sections(list, &count, &bytes);
    return area_upper("Utilities", today_mmddyy()) + new_since_line(days_ago_text(days)) +
           double_blank() + area_lower(count > 0 ? area_totals(count, bytes) : area_blank()) +
           body;
  }

  // A subject NEW listing: the area box with the subject's "New Files since" line, then
  // the sections.
  std::string subject_level(const std::vector<new_section>& list) const {
    std::uint32_t count = 0;
    std::uint64_t bytes = 0;
    return area_upper("Utilities", today_mmddyy()) + new_since_line(days_ago_text(7)) +
           area_lower(area_blank()) + sections(list, &count, &bytes);
  }

  json files;
  const std::string subject2_header_text = "Disk tools, new and old\r\n";
};

TEST_P(new_listings, HoldExactlyTheSectionsStartedInThem) {
  const new_listing_case& c = GetParam();
  files = json::parse(c.files);
  json desc = json::parse(R"({
    "areas": [ { "number": 1, "name": "Utilities", "dir": "C:\\BBS\\UTIL",
                 "subjects": [ { "number": 1, "title": "Archivers" },
                               { "number": 2, "title": "Disk tools" } ] } ],
    "file_defaults": { "area": 1 } })");
  desc["files"] = files;
  build(desc);
  ASSERT_FALSE(HasFatalFailure());
  for (const char* name : c.earlier) append_file(out(name), "STALE\r\n");
  if (c.subject2_header) append_file(out("S2.HDR"), subject2_header_text);

  const std::uint16_t week = new_since_date(7);
  set_slots(settings.master_outputs, {"", "", "", "", "", out("M.NEW")});
  st.master_new_since = new_since_date(14);
  area_def a = make_area(1, "Utilities", {"", "", "", "", "", out("A1.NEW")}, week);
  coll_insert(&a.ignores, "FILES.LST");
  add_subject(a, 1, "Archivers", {"", "", "", "", "", out("S1.NEW")}, week);
  add_subject(a, 2, "Disk tools",
              {"", "", "", "", c.subject2_header ? out("S2.HDR") : "", out("S2.NEW")}, week);
  run({std::move(a)});

  const struct {
    const char* name;
    const new_sections& sections;
    bool subject;
    int days;
  } listings[] = {{"S1.NEW", c.s1, true, 7},
                  {"S2.NEW", c.s2, true, 7},
                  {"A1.NEW", c.area, false, 7},
                  {"M.NEW", c.master, false, 14}};
  for (const auto& l : listings) {
    if (!l.sections.has_value()) {
      EXPECT_FALSE(file_exists(out(l.name))) << l.name;
      continue;
    }
    EXPECT_EQ(file(l.name), l.subject ? subject_level(*l.sections) : area_level(*l.sections, l.days))
        << l.name;
  }
  // The grid shows a NEW listing's name whenever it is open (subject 2 is the last subject).
  EXPECT_EQ(ui.cells[listing_cell(level_area, format_new)],
            c.area.has_value() ? out("A1.NEW") : "None");
  EXPECT_EQ(ui.cells[listing_cell(level_subject, format_new)],
            c.s2.has_value() ? out("S2.NEW") : "None");
}

INSTANTIATE_TEST_SUITE_P(cases, new_listings, ::testing::ValuesIn(new_listing_cases),
                         [](const ::testing::TestParamInfo<new_listing_case>& info) {
                           return std::string(info.param.name);
                         });

// A record whose header is damaged is skipped with the error shown; its neighbours are
// listed once each.
TEST_F(board_test, UnreadableRecordIsSkippedOnce) {
  build(json::parse(R"({
    "areas": [ { "number": 1, "name": "One", "dir": "C:\\BBS\\ONE",
                 "subjects": [ { "number": 1, "title": "All" } ] } ],
    "files": [
      { "name": "AAA.ZIP", "area": 1, "subject": 1, "size": 1, "upload_days_ago": 3 },
      { "name": "BBB.ZIP", "area": 1, "subject": 1, "size": 2, "upload_days_ago": 9, "marker": 4660 },
      { "name": "CCC.ZIP", "area": 1, "subject": 1, "size": 4, "upload_days_ago": 3 }
    ]
  })"));
  ASSERT_FALSE(HasFatalFailure());
  area_def a = make_area(1, "One", {});
  add_subject(a, 1, "All", {out("S1.CON"), "", out("S1.RAW")});
  run({std::move(a)});
  EXPECT_EQ(file("S1.RAW"), "AAA.ZIP\r\nCCC.ZIP\r\n");
  EXPECT_NE(file("S1.CON").find(subject_totals(2, 5)), std::string::npos);
  bool shown = false;
  for (const std::string& s : ui.statuses) shown |= s.rfind("notice:Can't read file entry.", 0) == 0;
  EXPECT_TRUE(shown);
  // The listings are the best there is, but dated back so that the next run rewrites them.
  EXPECT_EQ(modification_time(out("S1.CON")), 0);
  EXPECT_EQ(modification_time(out("S1.RAW")), 0);
  ASSERT_EQ(ui.repeated_errors.size(), 1u);
  EXPECT_EQ(ui.repeated_errors[0].rfind("Can't read a file entry of the filebase ", 0), 0u)
      << ui.repeated_errors[0];
}

// The statistics window is refreshed after every tenth file and at the subject's end, in
// FAST mode only at the end; the totals are the same.
TEST_F(board_test, StatisticsBatchesOfTenUnlessFast) {
  json desc = json::parse(R"({ "areas": [ { "number": 1, "name": "One", "dir": "C:\\BBS\\ONE",
                                            "subjects": [ { "number": 1, "title": "All" } ] } ] })");
  for (int i = 0; i < 25; ++i) {
    desc["files"].push_back({{"name", "F" + std::to_string(100 + i) + ".ZIP"}, {"area", 1},
                             {"subject", 1}, {"size", 1000}, {"upload_days_ago", 3}});
  }
  build(desc);
  ASSERT_FALSE(HasFatalFailure());
  for (bool fast : {false, true}) {
    std::filesystem::remove(out("S1.CON"));  // else the second run finds it up to date
    wire();
    ui = recording_ui();
    st.fast_mode = fast;
    area_def a = make_area(1, "One", {});
    add_subject(a, 1, "All", {out("S1.CON")});
    run({std::move(a)});
    EXPECT_EQ(ui.statistics_shown, fast ? 1 : 3) << fast;
    EXPECT_EQ(ui.current_files.size(), fast ? 0u : 25u);
    EXPECT_EQ(ui.last_subject.files, 25u);
    EXPECT_NE(file("S1.CON").find(subject_totals(25, 25000)), std::string::npos);
  }
}

}  // namespace
}  // namespace tx::testing
