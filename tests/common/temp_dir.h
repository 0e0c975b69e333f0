// The scratch folder of the tests: one fresh folder per object, made with mkdtemp under
// the system's temporary folder and removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tx::testing {

// A folder of its own for one test (or one fixture). path() is empty when the folder could
// not be made; a test that needs it asserts ok() first.
class temp_dir {
 public:
  // Makes TMPDIR/PREFIX.XXXXXX (the system's temporary folder, /tmp by default).
  explicit temp_dir(const std::string& prefix = "tx-test") {
    std::string base = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The host path of name (a relative path with '/') inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tx::testing
