// DOS files over a drive table of host directories.
//
// Every DOS path is first parsed (drive letter, "\" or "/" separators, "." and ".." folded
// lexically and clamped at the drive root), then resolved beneath the drive's root, never
// above it: from a descriptor of the root, one component at a time, the exact name first,
// else the one name of the directory that matches it without regard to case. Links are
// read and their targets walked the same way (`Beneath`); one that leads out of the drive
// is refused with DOS 5 whatever the operation, and listings leave it out. A drive mapped to
// "/" has no outside. The common open, every name spelled as on the host,
// is a single openat2 with RESOLVE_BENEATH, the kernel doing that check; anything else, or a
// kernel that refuses the call, takes the walk. Only regular files open: FIFOs and devices
// are refused without being waited on. Each public operation then runs through `guarded`,
// which counts it, fires an injected fault when one is due, and sends critical errors
// (DOS 19-31) to the critical-error hook: RETRY runs the attempt again, ABANDON returns
// ERR_ABANDONED, IGNORE makes the call return as DOS would (see `IgnoreAs`).
//
// Host errors and the DOS errors they become:
//   ENOENT                        2 (3 when a directory on the way is missing)
//   ENOTDIR ENAMETOOLONG ELOOP    3
//   EMFILE ENFILE                 4
//   EACCES EPERM EISDIR EEXIST ENOTEMPTY EBUSY ETXTBSY  5
//   EBADF 6, ENOMEM 8, EXDEV 17, EINVAL 1
//   ENOSPC EDQUOT EFBIG           101, not critical: DOS reports a full disk as a short write
//   critical:  EROFS 19 (write protected); ENOMEDIUM ENXIO ENODEV ETIMEDOUT 21 (not ready);
//              EMEDIUMTYPE 26; EIO 30 or 29 (read or write fault); ESTALE and the rest 31.
// A mapped drive whose directory is absent (an unmounted medium) and the diskette drives A:
// and B: when unmapped answer "not ready", like an empty drive.
#include "platform/dos_files.h"

#include <dirent.h>  // getdents64
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ctime>
#include <deque>
#include <filesystem>
#include <utility>

namespace tv {
namespace {

constexpr DosHandle FIRST_HANDLE = 5;  // 0-4 are the standard devices on DOS

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Case folding for matching names: ASCII letters and the accented letters that have both
// cases in code page 437.
char foldCase(char c) {
  auto b = static_cast<std::uint8_t>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  switch (b) {
    case 0x81: return static_cast<char>(0x9A);  // ü
    case 0x82: return static_cast<char>(0x90);  // é
    case 0x84: return static_cast<char>(0x8E);  // ä
    case 0x86: return static_cast<char>(0x8F);  // å
    case 0x87: return static_cast<char>(0x80);  // ç
    case 0x91: return static_cast<char>(0x92);  // æ
    case 0x94: return static_cast<char>(0x99);  // ö
    case 0xA4: return static_cast<char>(0xA5);  // ñ
    default: return c;
  }
}

bool sameName(Cp437View a, Cp437View b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

// A host name as DOS sees it, or nothing when code page 437 cannot spell it (or it holds a
// backslash, which DOS would read as a separator).
std::optional<Cp437String> dosNameOf(std::string_view hostName) {
  Cp437String name = fromUtf8(hostName);
  if (toUtf8(name) != hostName) return std::nullopt;
  if (name.find('\\') != Cp437String::npos) return std::nullopt;
  return name;
}

// '*' any run, '?' any one character; trailing '?' may also match nothing, as the blanks
// of a padded DOS name would.
bool globMatch(Cp437View pattern, Cp437View name) {
  std::size_t p = 0, n = 0, starP = Cp437View::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != Cp437View::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

void splitExtension(Cp437View name, Cp437View& base, Cp437View& ext, bool& hasDot) {
  std::size_t dot = name.rfind('.');
  hasDot = dot != Cp437View::npos && dot > 0;
  base = hasDot ? name.substr(0, dot) : name;
  ext = hasDot ? name.substr(dot + 1) : Cp437View();
}

// DOS matching: name and extension separately, so "*.BRS" wants the extension BRS and a
// pattern without a dot wants a name without one. "*" and "*.*" take everything.
bool matchesPattern(Cp437View pattern, Cp437View name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (name == "." || name == "..") return pattern == name;
  Cp437View pb, pe, nb, ne;
  bool pDot = false, nDot = false;
  splitExtension(pattern, pb, pe, pDot);
  splitExtension(name, nb, ne, nDot);
  return globMatch(pb, nb) && globMatch(pe, ne);
}

// Host path joining that keeps a root of "/" from doubling the slash.
std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool hasWildcards(Cp437View text) { return text.find_first_of("*?") != Cp437View::npos; }

ErrorCode fromErrno(int error, bool writing) {
  switch (error) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return DOS_ACCESS_DENIED;
    case EBADF: return DOS_INVALID_HANDLE;
    case ENOMEM: return DOS_NOT_ENOUGH_MEMORY;
    case EXDEV: return DOS_NOT_SAME_DEVICE;
    case EINVAL: return DOS_INVALID_FUNCTION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOS_DISK_FULL;
    case EROFS: return DOS_WRITE_PROTECTED;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case ETIMEDOUT: return DOS_DRIVE_NOT_READY;
    case EMEDIUMTYPE: return DOS_UNKNOWN_MEDIA;
    case EIO: return writing ? DOS_WRITE_FAULT : DOS_READ_FAULT;
    default: return DOS_GENERAL_FAILURE;
  }
}

std::uint8_t attributesOf(const struct stat& st, Cp437View name) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes = ATTR_DIRECTORY;
  } else {
    attributes = ATTR_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= ATTR_READ_ONLY;
  }
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= ATTR_HIDDEN;
  return attributes;
}

void dosStamp(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
  struct tm local {};
  localtime_r(&when, &local);
  if (local.tm_year < 80) {
    date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
    time = 0;
    return;
  }
  int year = std::min(local.tm_year - 80, 127);
  date = static_cast<std::uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

std::uint32_t clampSize(off_t size) {
  return size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

// What IGNORE turns a critical error into: success for operations that leave nothing to
// hand back, the error itself for those that must produce something (a handle, a listing,
// attributes). Transfers report success with `done` holding what actually moved.
enum class IgnoreAs : std::uint8_t { SUCCESS, ERROR };

struct DosPath {
  char drive = 'C';
  bool hadDrive = false;
  std::vector<Cp437String> parts;
  bool valid = true;
};

// A host descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

constexpr int MAX_LINKS = 40;  // the kernel's own limit: more is taken for a loop

// Host path components; empty ones (doubled or trailing slashes) are kept and read as ".",
// so that "sub/" still has to be a directory.
std::vector<std::string> splitHost(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!path.empty() && path[0] == '/') out.erase(out.begin());
  return out;
}

bool readLink(int dir, const std::string& name, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      target = std::move(buffer);
      return !target.empty();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Calls visit(name) for every name in the directory `dir`, "." and ".." included; answers
// the errno of a failed reading, or 0. Read straight from the kernel: opendir would check
// the descriptor three more times per listing, and a name in another case lists a
// directory at every open.
template <typename Visit>
int listDirectory(int dir, Visit visit) {
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  alignas(dirent64) char buffer[8192];
  int error = 0;
  for (;;) {
    ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      visit(static_cast<const char*>(entry->d_name));
    }
  }
  ::close(fd);
  return error;
}

// A place on the host: an entry `name` of the directory `dir` (a descriptor of the walk).
struct Spot {
  int dir = -1;
  std::string name;
  struct stat st {};
};

// A walk beneath a drive's root, one name at a time. `dirs_` is the chain of directories
// from the root to where the walk stands, each opened by name from the one before, so ".."
// is the previous one (what the kernel would find too) and a ".." from the root leaves the
// drive. Links are read and their targets walked the same way; an absolute one must spell
// the root's own path first. Nothing outside the root is ever looked at, so nothing there can
// be reached, whatever the links say. The drive "/" has no outside: ".." stays at it.
class Beneath {
 public:
  enum class Step : std::uint8_t { FOUND, MISSING, FAILED };
  struct Mark {
    std::size_t depth = 0;
    std::size_t held = 0;
    int links = 0;
  };

  Beneath() = default;
  Beneath(int root, const std::vector<std::string>* rootNames)
      : rootNames_(rootNames), dirs_{Level{root, ""}} {}

  int here() const { return dirs_.back().fd; }
  int root() const { return dirs_.front().fd; }
  bool escaped() const { return escaped_; }
  int error() const { return error_; }

  // Follows `name` from the current directory through any links. FOUND: `spot` is the entry
  // reached (not a link). MISSING: the last name of the way is absent, `spot` tells where it
  // would be made. FAILED: error() or escaped(). `known` is the name's lstat, when the caller
  // already has it.
  Step follow(const std::string& name, const struct stat* known, Spot& spot) {
    std::deque<std::string> todo{name};
    while (!todo.empty()) {
      std::string part = std::move(todo.front());
      todo.pop_front();
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (dirs_.size() > 1) {
          dirs_.pop_back();
        } else if (!rootNames_->empty()) {
          return leave();
        }
        continue;
      }
      struct stat entry {};
      if (known) {
        entry = *known;
        known = nullptr;
      } else if (::fstatat(here(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && todo.empty()) {
          spot = Spot{here(), part, {}};
          return Step::MISSING;
        }
        return fail(errno);
      }
      if (S_ISLNK(entry.st_mode)) {
        std::string target;
        if (++links_ > MAX_LINKS) return fail(ELOOP);
        if (!readLink(here(), part, target)) return fail(errno);
        std::vector<std::string> parts = splitHost(target);
        todo.insert(todo.begin(), parts.begin(), parts.end());
        if (target[0] == '/' && !backToRoot(todo)) return leave();
        continue;
      }
      if (todo.empty()) {
        spot = Spot{here(), part, entry};
        return Step::FOUND;
      }
      if (!S_ISDIR(entry.st_mode)) return fail(ENOTDIR);
      if (!enter(Spot{here(), part, entry})) return Step::FAILED;
    }
    // The way ended on "." or "..": the directory the walk stands in.
    if (dirs_.size() == 1) {
      spot = Spot{root(), ".", {}};
    } else {
      spot = Spot{dirs_[dirs_.size() - 2].fd, dirs_.back().name, {}};
      dirs_.pop_back();
    }
    if (::fstatat(spot.dir, spot.name.c_str(), &spot.st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(errno);
    return Step::FOUND;
  }

  // Steps into the directory at `spot`.
  bool enter(const Spot& spot) {
    if (spot.dir == root() && spot.name == ".") {
      dirs_.resize(1);
      return true;
    }
    int fd = ::openat(spot.dir, spot.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      fail(errno);
      return false;
    }
    held_.emplace_back(fd);
    dirs_.push_back(Level{fd, spot.name});
    return true;
  }

  // Where the walk stands, to come back to after a trial (a listing's links).
  Mark mark() const { return Mark{dirs_.size(), held_.size(), links_}; }
  void restore(const Mark& mark) {
    dirs_.resize(mark.depth);
    held_.resize(mark.held);
    links_ = mark.links;
    escaped_ = false;
    error_ = 0;
  }

 private:
  struct Level {
    int fd = -1;
    std::string name;
  };

  Step fail(int error) {
    error_ = error;
    return Step::FAILED;
  }
  Step leave() {
    escaped_ = true;
    return Step::FAILED;
  }

  // An absolute link target: past the root's own names it goes on from the root; spelling
  // anything else first would leave the drive.
  bool backToRoot(std::deque<std::string>& todo) {
    for (const std::string& want : *rootNames_) {
      while (!todo.empty() && (todo.front().empty() || todo.front() == ".")) todo.pop_front();
      if (todo.empty() || todo.front() != want) return false;
      todo.pop_front();
    }
    dirs_.resize(1);
    return true;
  }

  const std::vector<std::string>* rootNames_ = nullptr;  // empty for the drive "/"
  std::vector<Level> dirs_;
  std::vector<Fd> held_;  // every directory opened on the way; dirs_ only borrows them
  int links_ = 0;
  bool escaped_ = false;
  int error_ = 0;
};

struct Resolved {
  ErrorCode error = OK;
  bool escaped = false;  // a link on the way leads out of the drive
  std::string host;
  bool exists = false;
  struct stat st {};               // of what the path leads to, links followed
  std::vector<Cp437String> parts;  // as spelled on the host where they exist
  Beneath walk;                    // owns the directories the spots below refer to
  Spot entry;   // the last component's own entry (a link stays a link): remove, rename
  Spot target;  // where it leads: open, create, attributes
};

// Only a regular file may stay open: a FIFO would block, a device never end. The descriptor
// comes non-blocking so that finding out cannot hang, and is made blocking again after.
ErrorCode keepRegular(int fd, bool writing, bool honourReadOnly) {
  struct stat st {};
  ErrorCode error = OK;
  if (::fstat(fd, &st) != 0) {
    error = fromErrno(errno, writing);
  } else if (!S_ISREG(st.st_mode)) {
    error = DOS_ACCESS_DENIED;
  } else if (honourReadOnly && (st.st_mode & S_IWUSR) == 0) {
    error = DOS_ACCESS_DENIED;
  } else if (::fcntl(fd, F_SETFL, 0) != 0) {
    error = fromErrno(errno, writing);
  }
  if (error != OK) ::close(fd);
  return error;
}

}  // namespace

struct DosFileSystem::Impl {
  struct Drive {
    std::string root;
    std::vector<Cp437String> cwd;
    std::vector<std::string> rootNames;  // the root's host path, split; empty for "/"
    Fd rootFd;
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    int openFiles = 0;
  };
  enum class BeneathCall : std::uint8_t { UNKNOWN, WORKS, REFUSED };
  struct OpenFile {
    int fd = -1;
    char drive = 'C';
  };
  struct Fault {
    FileOp op = FileOp::OPEN;
    int remaining = 0;
    ErrorCode error = OK;
  };

  std::map<char, Drive> driveTable;
  char current = 'C';
  std::map<DosHandle, OpenFile> files;
  CriticalErrorHook hook;
  std::vector<Fault> faults;
  std::array<std::uint64_t, FILE_OP_COUNT> counts{};
  BeneathCall beneathCall = BeneathCall::UNKNOWN;

  static Drive driveAt(const std::string& hostDirectory) {
    Drive drive;
    drive.root = canonical(hostDirectory);
    for (std::string& name : splitHost(drive.root))
      if (!name.empty()) drive.rootNames.push_back(std::move(name));
    return drive;
  }

  DosPath parse(Cp437View path) const {
    DosPath out;
    out.drive = current;
    std::size_t i = 0;
    if (path.size() >= 2 && path[1] == ':') {
      char letter = upperLetter(path[0]);
      if (letter < 'A' || letter > 'Z') out.valid = false;
      out.drive = letter;
      out.hadDrive = true;
      i = 2;
    }
    bool absolute = i < path.size() && isSeparator(path[i]);
    if (!absolute) {
      auto it = driveTable.find(out.drive);
      if (it != driveTable.end()) out.parts = it->second.cwd;
    }
    while (i < path.size()) {
      while (i < path.size() && isSeparator(path[i])) ++i;
      std::size_t start = i;
      while (i < path.size() && !isSeparator(path[i])) ++i;
      Cp437View part = path.substr(start, i - start);
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!out.parts.empty()) out.parts.pop_back();
        continue;
      }
      if (part.find('\0') != Cp437View::npos || part.find(':') != Cp437View::npos)
        out.valid = false;
      out.parts.emplace_back(part);
    }
    return out;
  }

  // Looks up `name` in a host directory: exact spelling first, then without regard to case.
  // Returns the host spelling and its lstat, or nothing; `error` tells a host failure apart
  // from absence.
  static std::optional<Cp437String> lookup(int dir, const Cp437String& name, struct stat& st,
                                           int& error) {
    error = 0;
    if (::fstatat(dir, toUtf8(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    if (errno != ENOENT) {
      error = errno;
      return std::nullopt;
    }
    // Several spellings may match ("Cotes.brs", "COTES.brs"): take the first in byte order,
    // not whichever the directory happens to list first.
    std::optional<Cp437String> found;
    int listError = listDirectory(dir, [&](const char* hostName) {
      auto dosName = dosNameOf(hostName);
      if (dosName && sameName(*dosName, name) && *dosName != "." && *dosName != ".." &&
          (!found || *dosName < *found)) {
        struct stat candidate {};
        if (::fstatat(dir, hostName, &candidate, AT_SYMLINK_NOFOLLOW) == 0) {
          found = dosName;
          st = candidate;
        }
      }
    });
    // A listing that fails at once is a directory that cannot be read; one that fails midway
    // has still said what it had.
    if (listError != 0 && !found) {
      error = listError;
      return std::nullopt;
    }
    return found;
  }

  // The drive's root must answer before anything on it can; paths are then walked from a
  // descriptor of it. The descriptor stays while files are open on the drive (a walk over a
  // stock file opens it again and again) and goes with the last of them, so that an idle
  // drive holds nothing: its medium can be unmounted as before. While kept, it is checked to
  // be still what the root's name leads to (a medium changed, the directory replaced).
  ErrorCode driveRoot(char letter, Drive*& drive) {
    auto it = driveTable.find(letter);
    if (it == driveTable.end())
      return (letter == 'A' || letter == 'B') ? DOS_DRIVE_NOT_READY : DOS_INVALID_DRIVE;
    Drive& found = it->second;
    auto absent = [] {
      return (errno == ENOENT || errno == ENOTDIR) ? DOS_DRIVE_NOT_READY : fromErrno(errno, false);
    };
    if (found.rootFd) {
      struct stat st {};
      if (::stat(found.root.c_str(), &st) != 0) return absent();
      if (!S_ISDIR(st.st_mode)) return DOS_DRIVE_NOT_READY;
      if (found.rootDevice == 0 && found.rootInode == 0) {
        struct stat held {};
        if (::fstat(found.rootFd.get(), &held) != 0) return fromErrno(errno, false);
        found.rootDevice = held.st_dev;
        found.rootInode = held.st_ino;
      }
      if (found.rootDevice != st.st_dev || found.rootInode != st.st_ino) found.rootFd.reset();
    }
    if (!found.rootFd) {
      found.rootFd = Fd(::open(found.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!found.rootFd) return absent();
      found.rootDevice = 0;  // taken when first checked
      found.rootInode = 0;
    }
    drive = &found;
    return OK;
  }

  void releaseIdleRoots() {
    for (auto& [letter, drive] : driveTable)
      if (drive.openFiles == 0) drive.rootFd.reset();
  }

  static ErrorCode walkError(const Beneath& walk, bool writing) {
    if (walk.escaped()) return DOS_ACCESS_DENIED;
    int error = walk.error();
    return (error == ENOENT || error == ENOTDIR) ? DOS_PATH_NOT_FOUND : fromErrno(error, writing);
  }

  // `drive` when the caller has just checked the drive's root.
  Resolved resolve(const DosPath& path, bool writing, Drive* drive = nullptr) {
    Resolved out;
    if (!path.valid) {
      out.error = DOS_PATH_NOT_FOUND;
      return out;
    }
    if (!drive) out.error = driveRoot(path.drive, drive);
    if (out.error != OK) return out;
    out.host = drive->root;
    out.walk = Beneath(drive->rootFd.get(), &drive->rootNames);
    out.entry = out.target = Spot{drive->rootFd.get(), ".", {}};
    if (path.parts.empty()) {
      out.exists = ::fstat(drive->rootFd.get(), &out.st) == 0;
      out.target.st = out.st;
      return out;
    }
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
      bool last = i + 1 == path.parts.size();
      int error = 0;
      struct stat st {};
      int dir = out.walk.here();
      auto found = lookup(dir, path.parts[i], st, error);
      if (error != 0 && error != ENOENT) {
        out.error = error == ENOTDIR ? DOS_PATH_NOT_FOUND : fromErrno(error, writing);
        return out;
      }
      if (!found) {
        if (!last) {
          out.error = DOS_PATH_NOT_FOUND;
          return out;
        }
        std::string name = toUtf8(path.parts[i]);
        out.parts.push_back(path.parts[i]);
        out.host = joinHost(out.host, name);
        out.entry = out.target = Spot{dir, name, {}};
        return out;
      }
      std::string name = toUtf8(*found);
      out.parts.push_back(*found);
      out.host = joinHost(out.host, name);
      Spot spot;
      switch (out.walk.follow(name, &st, spot)) {
        case Beneath::Step::FAILED:
          out.escaped = out.walk.escaped();
          out.error = walkError(out.walk, writing);
          return out;
        case Beneath::Step::MISSING:  // a link to nothing (yet)
          if (!last) {
            out.error = DOS_PATH_NOT_FOUND;
            return out;
          }
          out.entry = Spot{dir, name, st};
          out.target = spot;
          return out;
        case Beneath::Step::FOUND:
          if (last) {
            out.entry = Spot{dir, name, st};
            out.target = spot;
            out.exists = true;
            out.st = spot.st;
            return out;
          }
          if (!S_ISDIR(spot.st.st_mode)) {
            out.error = DOS_PATH_NOT_FOUND;
            return out;
          }
          if (!out.walk.enter(spot)) {
            out.error = walkError(out.walk, writing);
            return out;
          }
          break;
      }
    }
    return out;
  }

  // Whether the kernel resolves beneath a directory itself (openat2); a sandbox may refuse
  // the call, and then every path takes the walk.
  bool kernelBeneath(int root) {
    if (beneathCall == BeneathCall::UNKNOWN) {
      open_how how{};
      how.flags = O_PATH | O_CLOEXEC;
      how.resolve = RESOLVE_BENEATH;
      long fd = ::syscall(SYS_openat2, root, ".", &how, sizeof how);
      beneathCall = fd >= 0 ? BeneathCall::WORKS : BeneathCall::REFUSED;
      if (fd >= 0) ::close(static_cast<int>(fd));
    }
    return beneathCall == BeneathCall::WORKS;
  }

  // The common open in one call: every name spelled as on the host and any link staying
  // beneath the root, which the kernel checks. Anything else (a name in another case, an
  // absolute link, a refusal of any kind) gives -1 and takes the walk, which also finds the
  // error to report, so errors are the walk's alone.
  int openDirect(const Drive& drive, const DosPath& path, int flags) {
    if (!kernelBeneath(drive.rootFd.get())) return -1;
    std::string relative;
    for (const auto& part : path.parts) {
      if (!relative.empty()) relative += '/';
      relative += toUtf8(part);
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NONBLOCK);
    how.resolve = RESOLVE_NO_MAGICLINKS | (drive.rootNames.empty() ? 0 : RESOLVE_BENEATH);
    long fd = ::syscall(SYS_openat2, drive.rootFd.get(), relative.c_str(), &how, sizeof how);
    return fd < 0 ? -1 : static_cast<int>(fd);
  }

  std::optional<ErrorCode> takeFault(FileOp op) {
    std::optional<ErrorCode> fired;
    for (auto it = faults.begin(); it != faults.end();) {
      if (it->op == op && --it->remaining <= 0) {
        if (!fired) fired = it->error;
        it = faults.erase(it);
      } else {
        ++it;
      }
    }
    return fired;
  }

  template <typename Attempt>
  ErrorCode guarded(FileOp op, char drive, bool writing, IgnoreAs ignoreAs, Attempt attempt) {
    ++counts[static_cast<std::size_t>(op)];
    std::optional<ErrorCode> injected = takeFault(op);
    for (;;) {
      ErrorCode result = injected ? *injected : attempt();
      injected.reset();
      releaseIdleRoots();
      if (!isCriticalError(result) || !hook) return result;
      switch (hook(CriticalError{drive, writing, result})) {
        case CriticalAnswer::RETRY: continue;
        case CriticalAnswer::ABANDON: return ERR_ABANDONED;
        case CriticalAnswer::IGNORE: return ignoreAs == IgnoreAs::SUCCESS ? OK : result;
      }
      return result;
    }
  }

  OpenFile* fileOf(DosHandle handle) {
    auto it = files.find(handle);
    return it == files.end() ? nullptr : &it->second;
  }

  DosHandle addFile(int fd, char drive) {
    DosHandle handle = FIRST_HANDLE;
    while (files.count(handle) != 0) ++handle;
    files[handle] = OpenFile{fd, drive};
    auto it = driveTable.find(drive);
    if (it != driveTable.end()) ++it->second.openFiles;
    return handle;
  }

  static std::string canonical(const std::string& hostPath) {
    std::error_code ec;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(hostPath, ec), ec);
    if (ec) path = std::filesystem::absolute(hostPath, ec).lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }
};

DosFileSystem::DosFileSystem() : impl_(new Impl) {
  std::error_code ec;
  auto start = std::filesystem::current_path(ec);
  impl_->driveTable['C'] = Impl::driveAt(ec ? std::string(".") : start.string());
}

DosFileSystem::~DosFileSystem() {
  for (auto& [handle, file] : impl_->files) ::close(file.fd);
  delete impl_;
}

void DosFileSystem::mapDrive(char letter, std::string hostDirectory) {
  letter = upperLetter(letter);
  if (letter < 'A' || letter > 'Z') return;
  Impl::Drive drive = Impl::driveAt(hostDirectory);
  auto old = impl_->driveTable.find(letter);
  if (old != impl_->driveTable.end()) drive.openFiles = old->second.openFiles;  // still theirs
  impl_->driveTable[letter] = std::move(drive);
}

bool DosFileSystem::driveExists(char letter) const {
  return impl_->driveTable.count(upperLetter(letter)) != 0;
}

std::vector<char> DosFileSystem::drives() const {
  std::vector<char> out;
  for (const auto& [letter, drive] : impl_->driveTable) out.push_back(letter);
  return out;
}

char DosFileSystem::currentDrive() const { return impl_->current; }

// Like DOS, selecting an empty diskette drive works; using it then fails "not ready".
ErrorCode DosFileSystem::setCurrentDrive(char letter) {
  letter = upperLetter(letter);
  if (!driveExists(letter) && letter != 'A' && letter != 'B') return DOS_INVALID_DRIVE;
  impl_->current = letter;
  return OK;
}

Cp437String DosFileSystem::currentDirectory(char letter) const {
  Cp437String out;
  auto it = impl_->driveTable.find(upperLetter(letter));
  if (it != impl_->driveTable.end())
    for (const auto& part : it->second.cwd) out += "\\" + part;
  return out.empty() ? Cp437String("\\") : out;
}

ErrorCode DosFileSystem::changeDirectory(Cp437View path) {
  DosPath parsed = impl_->parse(path);
  bool bareDrive = parsed.hadDrive && path.size() == 2;
  return impl_->guarded(FileOp::DIRECTORY, parsed.drive, false, IgnoreAs::ERROR,
                        [&]() -> ErrorCode {
                          if (path.empty()) return DOS_PATH_NOT_FOUND;
                          Resolved r = impl_->resolve(parsed, false);
                          if (r.error != OK) return r.error;
                          if (!r.exists || !S_ISDIR(r.st.st_mode)) return DOS_PATH_NOT_FOUND;
                          if (!bareDrive) impl_->driveTable[parsed.drive].cwd = r.parts;
                          if (parsed.hadDrive) impl_->current = parsed.drive;
                          return OK;
                        });
}

Cp437String DosFileSystem::fullPath(Cp437View path) const {
  DosPath parsed = impl_->parse(path);
  Cp437String out(1, parsed.drive);
  out += ":";
  for (const auto& part : parsed.parts) out += "\\" + part;
  if (parsed.parts.empty()) out += "\\";
  return out;
}

std::optional<std::string> DosFileSystem::hostPath(Cp437View path) const {
  DosPath parsed = impl_->parse(path);
  if (!parsed.valid || impl_->driveTable.count(parsed.drive) == 0) return std::nullopt;
  Resolved r = impl_->resolve(parsed, false);
  impl_->releaseIdleRoots();
  if (r.error == OK) return r.host;
  if (r.escaped) return std::nullopt;
  // Not resolvable on the host (yet): spell it as given under the drive's directory.
  std::string out = impl_->driveTable.at(parsed.drive).root;
  for (const auto& part : parsed.parts) out = joinHost(out, toUtf8(part));
  return out;
}

std::optional<Cp437String> DosFileSystem::dosPathOf(const std::string& hostPath) const {
  std::string target = Impl::canonical(hostPath);
  const std::pair<const char, Impl::Drive>* best = nullptr;
  for (const auto& entry : impl_->driveTable) {
    const std::string& root = entry.second.root;
    bool under = target == root ||
                 (target.compare(0, root.size(), root) == 0 &&
                  (root == "/" || (target.size() > root.size() && target[root.size()] == '/')));
    if (under && (!best || root.size() > best->second.root.size())) best = &entry;
  }
  if (!best) return std::nullopt;
  std::string rest = target.substr(best->second.root.size());
  if (rest.find('\\') != std::string::npos) return std::nullopt;
  Cp437String tail = fromUtf8(rest);
  if (toUtf8(tail) != rest) return std::nullopt;
  std::replace(tail.begin(), tail.end(), '/', '\\');
  if (tail.empty() || tail[0] != '\\') tail.insert(tail.begin(), '\\');
  Cp437String out(1, best->first);
  return out + ":" + tail;
}

ErrorCode DosFileSystem::open(Cp437View path, OpenMode mode, DosHandle& handle) {
  handle = 0;
  DosPath parsed = impl_->parse(path);
  bool writing = mode != OpenMode::READ;
  return impl_->guarded(FileOp::OPEN, parsed.drive, writing, IgnoreAs::ERROR, [&]() -> ErrorCode {
    if (parsed.parts.empty() || hasWildcards(parsed.parts.back())) return DOS_FILE_NOT_FOUND;
    int flags = mode == OpenMode::READ ? O_RDONLY : mode == OpenMode::WRITE ? O_WRONLY : O_RDWR;
    Impl::Drive* drive = nullptr;
    if (parsed.valid && impl_->driveRoot(parsed.drive, drive) == OK) {
      int fd = impl_->openDirect(*drive, parsed, flags);
      if (fd >= 0) {
        ErrorCode error = keepRegular(fd, writing, writing);
        if (error == OK) handle = impl_->addFile(fd, parsed.drive);
        return error;
      }
    }
    Resolved r = impl_->resolve(parsed, writing, drive);
    if (r.error != OK) return r.error;
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    if (!S_ISREG(r.st.st_mode)) return DOS_ACCESS_DENIED;
    // The read-only attribute holds even for a privileged user, as on DOS.
    if (writing && (r.st.st_mode & S_IWUSR) == 0) return DOS_ACCESS_DENIED;
    int fd = ::openat(r.target.dir, r.target.name.c_str(),
                      flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return fromErrno(errno, writing);
    ErrorCode error = keepRegular(fd, writing, writing);
    if (error == OK) handle = impl_->addFile(fd, parsed.drive);
    return error;
  });
}

ErrorCode DosFileSystem::create(Cp437View path, DosHandle& handle) {
  handle = 0;
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(FileOp::CREATE, parsed.drive, true, IgnoreAs::ERROR, [&]() -> ErrorCode {
    if (parsed.parts.empty() || hasWildcards(parsed.parts.back())) return DOS_PATH_NOT_FOUND;
    Resolved r = impl_->resolve(parsed, true);
    if (r.error != OK) return r.error;
    if (r.exists && (!S_ISREG(r.st.st_mode) || (r.st.st_mode & S_IWUSR) == 0))
      return DOS_ACCESS_DENIED;
    int fd = ::openat(r.target.dir, r.target.name.c_str(),
                      O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd < 0) return fromErrno(errno, true);
    ErrorCode error = keepRegular(fd, true, false);
    if (error == OK) handle = impl_->addFile(fd, parsed.drive);
    return error;
  });
}

ErrorCode DosFileSystem::read(DosHandle handle, void* buffer, std::size_t count,
                              std::size_t& done) {
  done = 0;
  Impl::OpenFile* file = impl_->fileOf(handle);
  char drive = file ? file->drive : impl_->current;
  return impl_->guarded(FileOp::READ, drive, false, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (!file) return DOS_INVALID_HANDLE;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
      ssize_t n = ::read(file->fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EBADF) return DOS_ACCESS_DENIED;  // opened for writing only
      if (n < 0) return fromErrno(errno, false);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return OK;
  });
}

ErrorCode DosFileSystem::write(DosHandle handle, const void* buffer, std::size_t count,
                               std::size_t& done) {
  done = 0;
  Impl::OpenFile* file = impl_->fileOf(handle);
  char drive = file ? file->drive : impl_->current;
  return impl_->guarded(FileOp::WRITE, drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (!file) return DOS_INVALID_HANDLE;
    if (count == 0) {  // DOS: the file ends where the pointer stands
      off_t at = ::lseek(file->fd, 0, SEEK_CUR);
      if (at >= 0 && ::ftruncate(file->fd, at) == 0) return OK;
      return (errno == EINVAL || errno == EBADF) ? DOS_ACCESS_DENIED : fromErrno(errno, true);
    }
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < count) {
      ssize_t n = ::write(file->fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EBADF) return DOS_ACCESS_DENIED;  // opened for reading only
      if (n < 0) return fromErrno(errno, true);
      if (n == 0) return DOS_DISK_FULL;
      done += static_cast<std::size_t>(n);
    }
    return OK;
  });
}

ErrorCode DosFileSystem::seek(DosHandle handle, std::int64_t offset, SeekFrom from,
                              std::uint32_t& position) {
  Impl::OpenFile* file = impl_->fileOf(handle);
  char drive = file ? file->drive : impl_->current;
  return impl_->guarded(FileOp::SEEK, drive, false, IgnoreAs::ERROR, [&]() -> ErrorCode {
    if (!file) return DOS_INVALID_HANDLE;
    int whence = from == SeekFrom::START     ? SEEK_SET
                 : from == SeekFrom::CURRENT ? SEEK_CUR
                                             : SEEK_END;
    off_t at = ::lseek(file->fd, static_cast<off_t>(offset), whence);
    if (at < 0) return fromErrno(errno, false);
    position = clampSize(at);
    return OK;
  });
}

ErrorCode DosFileSystem::close(DosHandle handle) {
  Impl::OpenFile* file = impl_->fileOf(handle);
  char drive = file ? file->drive : impl_->current;
  return impl_->guarded(FileOp::CLOSE, drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (!file) return DOS_INVALID_HANDLE;
    int fd = file->fd;
    auto drive = impl_->driveTable.find(file->drive);
    if (drive != impl_->driveTable.end() && drive->second.openFiles > 0) --drive->second.openFiles;
    impl_->files.erase(handle);
    file = nullptr;
    // The handle is gone whatever close says, so there is nothing to retry; a failure still
    // means written data may be lost.
    if (::close(fd) != 0 && errno != EINTR) return DOS_DISK_FULL;
    return OK;
  });
}

ErrorCode DosFileSystem::commit(DosHandle handle) {
  Impl::OpenFile* file = impl_->fileOf(handle);
  char drive = file ? file->drive : impl_->current;
  return impl_->guarded(FileOp::COMMIT, drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (!file) return DOS_INVALID_HANDLE;
    if (::fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS) return fromErrno(errno, true);
    return OK;
  });
}

ErrorCode DosFileSystem::fileSize(DosHandle handle, std::uint32_t& size) {
  size = 0;
  Impl::OpenFile* file = impl_->fileOf(handle);
  if (!file) return DOS_INVALID_HANDLE;
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return fromErrno(errno, false);
  size = clampSize(st.st_size);
  return OK;
}

ErrorCode DosFileSystem::remove(Cp437View path) {
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(FileOp::REMOVE, parsed.drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (parsed.parts.empty() || hasWildcards(parsed.parts.back())) return DOS_FILE_NOT_FOUND;
    Resolved r = impl_->resolve(parsed, true);
    if (r.error != OK) return r.error;
    if (!r.exists) return DOS_FILE_NOT_FOUND;
    if (S_ISDIR(r.st.st_mode) || (r.st.st_mode & S_IWUSR) == 0) return DOS_ACCESS_DENIED;
    // A link goes, not what it points to.
    if (::unlinkat(r.entry.dir, r.entry.name.c_str(), 0) != 0) return fromErrno(errno, true);
    return OK;
  });
}

ErrorCode DosFileSystem::rename(Cp437View from, Cp437View to) {
  DosPath source = impl_->parse(from);
  DosPath target = impl_->parse(to);
  return impl_->guarded(FileOp::RENAME, source.drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
    if (source.parts.empty() || target.parts.empty() || hasWildcards(source.parts.back()) ||
        hasWildcards(target.parts.back()))
      return DOS_FILE_NOT_FOUND;
    if (source.drive != target.drive) return DOS_NOT_SAME_DEVICE;
    Resolved a = impl_->resolve(source, true);
    if (a.error != OK) return a.error;
    if (!a.exists) return DOS_FILE_NOT_FOUND;
    Resolved b = impl_->resolve(target, true);
    if (b.error != OK) return b.error;
    // DOS never replaces an existing name; a change of case alone is a rename of the same file.
    if (b.exists && !(b.st.st_ino == a.st.st_ino && b.st.st_dev == a.st.st_dev))
      return DOS_ACCESS_DENIED;
    // Names are renamed, links included, never what a link points to.
    std::string destination = b.exists ? toUtf8(target.parts.back()) : b.entry.name;
    if (::renameat(a.entry.dir, a.entry.name.c_str(), b.entry.dir, destination.c_str()) != 0)
      return fromErrno(errno, true);
    return OK;
  });
}

ErrorCode DosFileSystem::getAttributes(Cp437View path, std::uint8_t& attributes) {
  attributes = 0;
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(
      FileOp::ATTRIBUTES, parsed.drive, false, IgnoreAs::ERROR, [&]() -> ErrorCode {
        if (!parsed.parts.empty() && hasWildcards(parsed.parts.back())) return DOS_FILE_NOT_FOUND;
        Resolved r = impl_->resolve(parsed, false);
        if (r.error != OK) return r.error;
        if (!r.exists) return DOS_FILE_NOT_FOUND;
        attributes = attributesOf(r.st, r.parts.empty() ? Cp437View() : Cp437View(r.parts.back()));
        return OK;
      });
}

// Only the read-only bit has a host form; hidden, system and archive are accepted and
// dropped, as a file system without them would.
ErrorCode DosFileSystem::setAttributes(Cp437View path, std::uint8_t attributes) {
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(FileOp::ATTRIBUTES, parsed.drive, true, IgnoreAs::SUCCESS,
                        [&]() -> ErrorCode {
                          if (attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) return DOS_ACCESS_DENIED;
                          if (parsed.parts.empty() || hasWildcards(parsed.parts.back()))
                            return DOS_FILE_NOT_FOUND;
                          Resolved r = impl_->resolve(parsed, true);
                          if (r.error != OK) return r.error;
                          if (!r.exists) return DOS_FILE_NOT_FOUND;
                          if (S_ISDIR(r.st.st_mode)) return DOS_ACCESS_DENIED;
                          mode_t mode = r.st.st_mode & 07777;
                          if (attributes & ATTR_READ_ONLY) {
                            mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
                          } else {
                            mode |= S_IWUSR;
                          }
                          if (::fchmodat(r.target.dir, r.target.name.c_str(), mode,
                                         AT_SYMLINK_NOFOLLOW) != 0)
                            return fromErrno(errno, true);
                          return OK;
                        });
}

ErrorCode DosFileSystem::makeDirectory(Cp437View path) {
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(FileOp::DIRECTORY, parsed.drive, true, IgnoreAs::SUCCESS,
                        [&]() -> ErrorCode {
                          if (parsed.parts.empty() || hasWildcards(parsed.parts.back()))
                            return DOS_PATH_NOT_FOUND;
                          Resolved r = impl_->resolve(parsed, true);
                          if (r.error != OK) return r.error;
                          if (r.exists) return DOS_ACCESS_DENIED;
                          if (::mkdirat(r.entry.dir, r.entry.name.c_str(), 0777) != 0)
                            return fromErrno(errno, true);
                          return OK;
                        });
}

ErrorCode DosFileSystem::removeDirectory(Cp437View path) {
  DosPath parsed = impl_->parse(path);
  return impl_->guarded(
      FileOp::DIRECTORY, parsed.drive, true, IgnoreAs::SUCCESS, [&]() -> ErrorCode {
        if (parsed.parts.empty()) return DOS_ACCESS_DENIED;  // a drive root
        Resolved r = impl_->resolve(parsed, true);
        if (r.error != OK) return r.error;
        if (!r.exists) return DOS_PATH_NOT_FOUND;
        if (!S_ISDIR(r.st.st_mode)) return DOS_PATH_NOT_FOUND;
        const auto& cwd = impl_->driveTable[parsed.drive].cwd;
        if (cwd.size() >= r.parts.size() && std::equal(r.parts.begin(), r.parts.end(), cwd.begin()))
          return DOS_CURRENT_DIRECTORY;
        if (::unlinkat(r.entry.dir, r.entry.name.c_str(), AT_REMOVEDIR) != 0)
          return fromErrno(errno, true);
        return OK;
      });
}

// A probe: no critical-error dialog, a fault just means "no".
bool DosFileSystem::exists(Cp437View path) const {
  DosPath parsed = impl_->parse(path);
  if (!parsed.parts.empty() && hasWildcards(parsed.parts.back())) return false;
  Resolved r = impl_->resolve(parsed, false);
  impl_->releaseIdleRoots();
  return r.error == OK && r.exists;
}

// Entries come sorted by name (host directory order means nothing to a user); "." and ".."
// come first in a subdirectory, as DOS lists them.
ErrorCode DosFileSystem::findFirst(Cp437View pattern, std::uint8_t attributes, DosFindData& data) {
  data = DosFindData{};
  DosPath parsed = impl_->parse(pattern);
  return impl_->guarded(FileOp::FIND, parsed.drive, false, IgnoreAs::ERROR, [&]() -> ErrorCode {
    if (parsed.parts.empty()) return DOS_NO_MORE_FILES;
    Cp437String mask = parsed.parts.back();
    DosPath parent = parsed;
    parent.parts.pop_back();
    Resolved dir = impl_->resolve(parent, false);
    if (dir.error != OK) return dir.error;
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return DOS_PATH_NOT_FOUND;
    // Only the volume label is asked for: there is none.
    if (attributes == ATTR_VOLUME) return DOS_NO_MORE_FILES;

    if (!dir.walk.enter(dir.target)) return Impl::walkError(dir.walk, false);
    int here = dir.walk.here();
    Beneath::Mark inListing = dir.walk.mark();
    std::vector<DosFindData> found;
    auto wanted = [&](std::uint8_t entryAttributes) {
      std::uint8_t special = entryAttributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
      return (special & ~attributes) == 0;
    };
    int readError = listDirectory(here, [&](const char* hostName) {
      if (std::string_view(hostName) == "." || std::string_view(hostName) == "..") return;
      auto name = dosNameOf(hostName);
      if (!name || !matchesPattern(mask, *name)) return;
      struct stat st {};
      if (::fstatat(here, hostName, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      // A link is listed as what it leads to, and only when that lies on the drive: what it
      // is out there (file or directory, size, date) is already more than the drive may say,
      // and a name the user could pick but never open or enter is no use in a file selector.
      // Dangling links and loops go unlisted too.
      if (S_ISLNK(st.st_mode)) {
        Spot spot;
        Beneath::Step step = dir.walk.follow(hostName, &st, spot);
        dir.walk.restore(inListing);
        if (step != Beneath::Step::FOUND) return;
        st = spot.st;
      }
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
      DosFindData item;
      item.name = *name;
      item.attributes = attributesOf(st, *name);
      if (!wanted(item.attributes)) return;
      item.size = S_ISDIR(st.st_mode) ? 0 : clampSize(st.st_size);
      dosStamp(st.st_mtime, item.dosDate, item.dosTime);
      found.push_back(std::move(item));
    });
    if (readError != 0) return fromErrno(readError, false);
    std::sort(found.begin(), found.end(),
              [](const DosFindData& a, const DosFindData& b) { return a.name < b.name; });
    if (!parent.parts.empty() && (attributes & ATTR_DIRECTORY)) {
      std::vector<DosFindData> dots;
      for (const char* dotName : {".", ".."}) {
        if (!matchesPattern(mask, dotName)) continue;
        DosFindData item;
        item.name = dotName;
        item.attributes = ATTR_DIRECTORY;
        dosStamp(dir.st.st_mtime, item.dosDate, item.dosTime);
        dots.push_back(std::move(item));
      }
      found.insert(found.begin(), dots.begin(), dots.end());
    }
    if (found.empty()) return hasWildcards(mask) ? DOS_NO_MORE_FILES : DOS_FILE_NOT_FOUND;
    std::reverse(found.begin(), found.end());
    DosFindData first = std::move(found.back());
    found.pop_back();
    data = std::move(first);
    data.pending = std::move(found);
    return OK;
  });
}

ErrorCode DosFileSystem::findNext(DosFindData& data) {
  return impl_->guarded(FileOp::FIND, impl_->current, false, IgnoreAs::ERROR, [&]() -> ErrorCode {
    if (data.pending.empty()) return DOS_NO_MORE_FILES;
    std::vector<DosFindData> rest = std::move(data.pending);
    DosFindData next = std::move(rest.back());
    rest.pop_back();
    data = std::move(next);
    data.pending = std::move(rest);
    return OK;
  });
}

ErrorCode DosFileSystem::freeSpace(char drive, std::uint64_t& bytes) const {
  bytes = 0;
  drive = upperLetter(drive);
  return impl_->guarded(FileOp::DIRECTORY, drive, false, IgnoreAs::ERROR, [&]() -> ErrorCode {
    Impl::Drive* mapped = nullptr;
    ErrorCode error = impl_->driveRoot(drive, mapped);
    if (error != OK) return error;
    struct statvfs info {};
    if (::fstatvfs(mapped->rootFd.get(), &info) != 0) return fromErrno(errno, false);
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return OK;
  });
}

void DosFileSystem::setCriticalErrorHook(CriticalErrorHook hook) { impl_->hook = std::move(hook); }

const CriticalErrorHook& DosFileSystem::criticalErrorHook() const { return impl_->hook; }

void DosFileSystem::injectFault(FileOp op, int nth, ErrorCode error) {
  impl_->faults.push_back(Impl::Fault{op, std::max(nth, 1), error});
}

void DosFileSystem::clearFaults() { impl_->faults.clear(); }

std::uint64_t DosFileSystem::operationCount(FileOp op) const {
  return impl_->counts[static_cast<std::size_t>(op)];
}

void DosFileSystem::resetOperationCounts() { impl_->counts.fill(0); }

}  // namespace tv
