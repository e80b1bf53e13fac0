#pragma once
// A fresh host directory under $TMPDIR (else /tmp), removed with everything in it when the
// object goes, read-only entries included. Tests, benchmarks and fuzz targets work in one.
#include <string>
#include <string_view>

namespace tv {

class TempDirectory {
 public:
  // prefix names the directory ("tv-test" gives /tmp/tv-test-XXXXXX); path() is empty when it
  // could not be made.
  explicit TempDirectory(std::string_view prefix = "tv");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  std::string operator/(std::string_view relative) const { return file(relative); }
  // Writes a file (its directories made first) with exactly these bytes.
  void write(std::string_view relative, std::string_view contents) const;
  std::string read(std::string_view relative) const;
  void mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace tv
