// A test fixture holding one filebase in a temporary directory, laid out by the mkfilebase
// library from an isam_spec and opened with the program's own definition.
#pragma once

#include <gtest/gtest.h>

#include "filebase/filebase_def.h"
#include "tests/filebase/isam_fixture.h"

namespace tx::fbtest {

class filebase_test : public ::testing::Test {
 protected:
  // Lays out the file set and writes it as FILES.DAT and FILES.IDX.
  void build(const mkfb::isam_spec& plan) {
    std::string error;
    ASSERT_TRUE(mkfb::build_isam(plan, &built_, &error)) << error;
    ASSERT_TRUE(write_set(dir_.path(), "FILES", built_));
  }

  // Sets the kit up when it is not and opens the filebase by the stem "files" in the
  // directory (the host copy is upper case). The result of open_file_set.
  int open() {
    stem_ = dir_.path() + "/files";
    def_ = filebase_definition(stem_.c_str());
    if (!started_) {
      EXPECT_EQ(kit_.isam_start(12, 22, 8), 0);
      started_ = true;
    }
    int rc = kit_.open_file_set(def_);
    f_ = def_.assigned_number;
    return rc;
  }

  // Closes everything, so that the files can be changed and opened again.
  void close() {
    kit_.close_all_files();
    started_ = false;
  }

  temp_dir dir_;
  mkfb::built_isam built_;
  std::string stem_;
  file_set_def def_{};
  isam_kit kit_;
  bool started_ = false;
  int f_ = -1;
};

// Whether a walk gave the keys and positions of `model` in its order; names the first
// difference.
inline ::testing::AssertionResult same_keys(const std::vector<model_entry>& walked,
                                            const std::vector<model_entry>& model) {
  for (size_t i = 0; i < walked.size() && i < model.size(); ++i) {
    if (walked[i].key != model[i].key)
      return ::testing::AssertionFailure()
             << "key " << i << ": " << ::testing::PrintToString(walked[i].key)
             << ", expected " << ::testing::PrintToString(model[i].key);
    if (walked[i].position != model[i].position)
      return ::testing::AssertionFailure() << "position of key " << i << ": "
                                           << walked[i].position << ", expected "
                                           << model[i].position;
  }
  if (walked.size() != model.size())
    return ::testing::AssertionFailure()
           << walked.size() << " keys walked, expected " << model.size();
  return ::testing::AssertionSuccess();
}

// A file set of any indexes, written as DIR/NAME.DAT and .IDX and opened in a small kit.
struct custom_set {
  temp_dir dir;
  mkfb::built_isam built;
  std::unique_ptr<set_definition> def;
  isam_kit kit;
  int f = -1;

  // Builds and writes the set and makes its definition; open() opens it.
  ::testing::AssertionResult build(const mkfb::isam_spec& plan, const char* name) {
    std::string error;
    if (!mkfb::build_isam(plan, &built, &error)) return ::testing::AssertionFailure() << error;
    if (!write_set(dir.path(), name, built)) return ::testing::AssertionFailure() << "write";
    def = std::make_unique<set_definition>(dir.file(name), plan.indexes, plan.record_length);
    return ::testing::AssertionSuccess();
  }
  int open() {
    if (int rc = kit.isam_start(4, 8, 2); rc != 0) return rc;
    int rc = kit.open_file_set(def->get());
    f = def->def.assigned_number;
    return rc;
  }
};

}  // namespace tx::fbtest
