// Whole listing runs over boards built by mkfilebase: the bytes of every kind of listing
// and bulletin, NEW selection, HEADER files, up-to-date listings, failures that the run
// survives, and an early stop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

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
};

TEST_F(basic_run, EveryListingHoldsTheBytesOfItsBoxesEntriesAndTotals) {
  run({utilities()});
  const std::string today = today_mmddyy();
  const std::string header = area_header("Utilities", today);
  const std::string arj = condensed("ARJ.EXE", size_column(1000), days_ago_text(30), "Arj");
  const std::string pkz = condensed("PKZ204G.EXE", size_column(202574), days_ago_text(5), "Archiver");
  const std::string disk = condensed("DISK.ZIP", size_column(5000), days_ago_text(7), "Disk");
  const std::string gone = condensed("GONE.ZIP", "OFFLINE", days_ago_text(100), "Gone");
  const std::string old = condensed("OLD.ZIP", size_column(800), days_ago_text(8), "Old");
  const std::string s1 = "Subject 1    - Archivers";
  const std::string s2 = "Subject 2    - Disk tools";
  const std::string s3 = "Subject 3    - Empty";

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
  // only for subjects with a file that new (subject 1's newest is the private file).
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
  EXPECT_EQ(ui.statuses.front(), "1F:Scanning file dates...");
  EXPECT_TRUE(st.unfinished.empty());

  // The filebase is byte for byte what was built.
  EXPECT_EQ(read_file(info.dat_path), std::string(info.filebase.dat.begin(), info.filebase.dat.end()));
  EXPECT_EQ(read_file(info.idx_path), std::string(info.filebase.idx.begin(), info.filebase.idx.end()));
}

}  // namespace
}  // namespace tx::testing
