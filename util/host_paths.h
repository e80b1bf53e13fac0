#pragma once
// tickervue-util names files by host path: drive C: of its DOS file system is the host's root,
// so every host file has a DOS path that the program's own modules can open.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_files.h"

namespace tv::util {

inline void mapHostRoot(DosFileSystem& files) {
  files.mapDrive('C', "/");
  files.setCurrentDrive('C');
}

inline std::optional<Cp437String> dosPathOfHost(const DosFileSystem& files,
                                                const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(hostPath, ec);
  if (ec) return std::nullopt;
  return files.dosPathOf(absolute.lexically_normal().string());
}

}  // namespace tv::util
