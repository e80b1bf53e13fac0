#include "platform/program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace tv {
namespace {

ErrorCode dosExecError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return DOS_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return DOS_ACCESS_DENIED;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return DOS_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_FILES;
    case ENOEXEC: return DOS_INVALID_FORMAT;
    default: return DOS_GENERAL_FAILURE;
  }
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

ErrorCode runProgram(const std::string& hostPath, const std::vector<std::string>& parameters,
                     int& exitCode) {
  exitCode = 0;
  // A directory would pass exec's own checks on some systems as EACCES, others not at all.
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return dosExecError(errno);
  if (S_ISDIR(info.st_mode)) return DOS_ACCESS_DENIED;

  std::vector<std::string> argStrings;
  argStrings.push_back(hostPath);
  argStrings.insert(argStrings.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // As system() does: while the child runs, Ctrl-C and Ctrl-\ are its business, not ours.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, hostPath.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  ErrorCode result = OK;
  if (spawned != 0) {
    result = dosExecError(spawned);
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) exitCode = WTERMSIG(status) == SIGINT ? 255 : 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

std::string executableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().string();
}

std::optional<std::string> findProgram(std::string_view name, const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (directory.empty()) continue;
    const std::string exact = directory + "/" + std::string(name);
    if (isRegularFile(exact)) return exact;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      const std::string file = entry.path().filename().string();
      if (sameIgnoringCase(file, name) && isRegularFile(entry.path().string())) return entry.path().string();
    }
  }
  return std::nullopt;
}

}  // namespace tv
