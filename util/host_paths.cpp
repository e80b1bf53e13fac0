// The program's drives for the tool, and host paths turned into DOS paths on them.
#include "util/host_paths.h"

#include <cstdio>
#include <filesystem>

#include "platform/settings.h"

namespace tv::util {

namespace {

// As the file system compares them: links resolved, no trailing slash.
std::string canonicalHost(const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(hostPath, ec), ec);
  if (ec) path = std::filesystem::absolute(hostPath, ec).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

bool mapProgramDrives(DosFileSystem& files, std::string& problem) {
  std::error_code ec;
  std::string start = std::filesystem::current_path(ec).string();
  if (ec || start.empty()) {
    problem = "répertoire courant illisible";
    return false;
  }
  std::string warnings;
  const BuiltInSettings settings = loadSettings(start, &warnings);
  if (!warnings.empty()) std::fputs(warnings.c_str(), stderr);
  files.mapDrive('C', start);
  applyDriveSettings(settings, files);
  files.setCurrentDrive('C');
  return true;
}

std::optional<Cp437String> dosPathOfHost(const DosFileSystem& files, const std::string& hostPath,
                                         std::string& problem) {
  if (hostPath.empty()) {
    problem = "nom de fichier vide";
    return std::nullopt;
  }
  std::string target = canonicalHost(hostPath);
  if (auto dos = files.dosPathOf(target)) return dos;
  std::string drives;
  for (char letter : files.drives()) {
    auto root = files.hostPath(Cp437String(1, letter) + ":\\");
    if (!root) continue;
    if (under(target, canonicalHost(*root))) {
      problem = hostPath + " : nom impossible à écrire sur un lecteur DOS";
      return std::nullopt;
    }
    drives += std::string(drives.empty() ? "" : ", ") + letter + ": = " + *root;
  }
  problem = hostPath + " : hors des lecteurs du programme (" + drives +
            ") ; lancer la commande depuis un répertoire qui le contient, ou déclarer un lecteur "
            "dans la section [drives] des réglages";
  return std::nullopt;
}

}  // namespace tv::util
