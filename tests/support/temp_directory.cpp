#include "tests/support/temp_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tv {

TempDirectory::TempDirectory(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                        std::string(prefix) + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  std::error_code ec;
  // Read-only files and directories left behind must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDirectory::write(std::string_view relative, std::string_view contents) const {
  const std::filesystem::path full = file(relative);
  std::error_code ec;
  std::filesystem::create_directories(full.parent_path(), ec);
  std::ofstream out(full, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TempDirectory::read(std::string_view relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempDirectory::mkdir(std::string_view relative) const {
  std::error_code ec;
  std::filesystem::create_directories(file(relative), ec);
}

}  // namespace tv
