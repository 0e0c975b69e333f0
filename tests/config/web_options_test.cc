// The web options (HTML, FEED) on MASTER, AREA and SUBJECT lines, and the URL line.
#include <string>

#include "config_fixture.h"

namespace tx::testing_config {
namespace {

class WebOptionsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    write_host_config("nebbbs.cnf", "T:\\BBS\\MAIN", "T:\\BBS\\DATA");
    write_forum_table("BBS/DATA/forum.dat", {{"One", "T:\\BBS\\ONE"}});
    load_startup_host_config(settings_);
  }

  subject_def& subject(std::uint16_t pos) {
    return *static_cast<subject_def*>(coll_seek(&area(1).subjects, pos));
  }

  // The texts of the errors and warnings, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : ui_.errors) out.push_back("error: " + e.text);
    for (const auto& w : ui_.warnings) out.push_back("warning: " + w.text);
    return out;
  }
};

TEST_F(WebOptionsTest, EveryLevelTakesAPageAndAFeedBesideItsListings) {
  write("BBS/ONE/dirs", "1 Archivers\n2 Editors\n");
  read_config(
      "MASTER CONDENSED ALL.TXT html T:\\WEB\\INDEX.HTM FEED T:\\WEB\\NEW.XML 30 NEW NEW.TXT 30\n"
      "AREA 1 HTML A1.HTM CONDENSED A1.TXT FEED A1.XML 7\n"
      "SUBJECT ALL HTML S%02d.HTM FEED S%d.XML 14 CONDENSED S%d.TXT\n"
      "SUBJECT 2 FEED TWO.XML 3\n");
  ASSERT_EQ(prepare_subjects(&areas_, ui_), config_ok);
  EXPECT_EQ(messages(), std::vector<std::string>{});
  const listing_set& m = settings_.master_outputs;
  EXPECT_EQ(text(m.html.file_name), "T:\\WEB\\INDEX.HTM");
  EXPECT_EQ(text(m.feed.file_name), "T:\\WEB\\NEW.XML");
  EXPECT_EQ(m.feed_since, packed_days_ago(30));
  EXPECT_EQ(text(m.condensed.file_name), "ALL.TXT");
  EXPECT_EQ(text(m.new_files.file_name), "NEW.TXT");
  EXPECT_EQ(text(listing_slot(m, slot_html).file_name), "T:\\WEB\\INDEX.HTM");
  EXPECT_EQ(text(listing_slot(m, slot_feed).file_name), "T:\\WEB\\NEW.XML");

  const listing_set& a = area(1).outputs;
  EXPECT_EQ(text(a.html.file_name), "A1.HTM");
  EXPECT_EQ(text(a.feed.file_name), "A1.XML");
  EXPECT_EQ(a.feed_since, packed_days_ago(7));
  EXPECT_EQ(area(1).new_since, 0) << "a feed is no NEW listing";

  // The template made subject 1's names; subject 2 has a line of its own.
  EXPECT_EQ(text(subject(1).outputs.html.file_name), "S01.HTM");
  EXPECT_EQ(text(subject(1).outputs.feed.file_name), "S1.XML");
  EXPECT_EQ(subject(1).outputs.feed_since, packed_days_ago(14));
  EXPECT_EQ(text(subject(1).outputs.condensed.file_name), "S1.TXT");
  EXPECT_EQ(subject(2).outputs.html.file_name, nullptr);
  EXPECT_EQ(text(subject(2).outputs.feed.file_name), "TWO.XML");
  EXPECT_EQ(subject(2).outputs.feed_since, packed_days_ago(3));
}

TEST_F(WebOptionsTest, IncompleteWebOptionsAreRefusedOrWarnedAboutLikeTheOthers) {
  const struct {
    const char* config;
    const char* message;
    bool feed_taken;
  } cases[] = {
      {"MASTER CONDENSED A.TXT HTML\n", "error: HTML at the end of the line has no file name; it is skipped", false},
      {"MASTER FEED\n", "error: FEED at the end of the line has no file name and day count; it is skipped", false},
      {"MASTER FEED NEW.XML\n", "error: FEED without a day count after its file name is skipped", false},
      {"MASTER FEED NEW.XML ten\n", "warning: FEED day count \"ten\" is not a number; it counts as 0 days", true},
      {"MASTER FEED HTML 5\n",
       "warning: FEED takes the option word HTML as its file name; is the file name missing?", true},
      {"MASTER HTMLS A.HTM\n", "warning: \"HTMLS\" is not an option word; it is skipped (HTML meant?)", false},
  };
  for (const auto& c : cases) {
    recording_ui fresh_ui;
    std::swap(ui_, fresh_ui);
    run_settings fresh;
    read_config(c.config, fresh);
    ASSERT_FALSE(messages().empty()) << c.config;
    // A refused line's error ends with the line quoted.
    EXPECT_EQ(messages().front().substr(0, std::string(c.message).size()), c.message) << c.config;
    EXPECT_EQ(fresh.master_outputs.feed.file_name != nullptr, c.feed_taken) << c.config;
  }
}

TEST_F(WebOptionsTest, UrlLineGivesTheBaseOfTheLinks) {
  const struct {
    const char* config;
    const char* base;
  } cases[] = {
      {"URL https://bbs.example.org/files/\n", "https://bbs.example.org/files/"},
      {"url https://bbs.example.org/files\r\n", "https://bbs.example.org/files/"},  // a '/' is added
      {"AREA 1\nURL /files/\n", "/files/"},                                           // after AREA too
      {"URLS are read by the web pages\n", ""},  // a comment that merely begins with URL
      {"URL\thttps://x/\n", ""},                 // a tab belongs to the keyword's token
  };
  for (const auto& c : cases) {
    run_settings fresh;
    read_config(c.config, fresh);
    EXPECT_EQ(fresh.url_base, c.base) << c.config;
  }
  EXPECT_TRUE(ui_.errors.empty());

  read_config("URL\n");
  ASSERT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(ui_.errors[0].text, "URL without an address is skipped: \"URL\"");
  read_config("URL https://a/ https://b/\n");
  EXPECT_EQ(settings_.url_base, "https://a/");
  ASSERT_FALSE(ui_.warnings.empty());
  EXPECT_EQ(ui_.warnings.back().text, "URL takes one address; \"https://b/\" and what follows are skipped");
}

TEST_F(WebOptionsTest, IndentedUrlLineIsWarnedAboutAsAComment) {
  read_config("  URL https://bbs.example.org/\n");
  EXPECT_EQ(settings_.url_base, "");
  ASSERT_EQ(ui_.warnings.size(), 1u);
  EXPECT_EQ(ui_.warnings[0].text, "URL line indented by white space is read as a comment; a keyword must start its line");
}

}  // namespace
}  // namespace tx::testing_config
