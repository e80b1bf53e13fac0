// The stock file on disk: opening it for what an operation needs, reads that see the
// operation's own writes, and the journal through which those writes reach the file.
//
// Journal layout: "TVJ1", the number of extents (32 bits), then per extent its offset and
// length (32 bits each) and its bytes, then an FNV-1a checksum of all that and "TVJ.". Only
// a journal whose length, checksum and end mark agree is complete.
#include <algorithm>
#include <cstring>

#include "stockfile/private/store_impl.h"

namespace tv {

using namespace store_layout;

namespace {

constexpr char JOURNAL_MAGIC[4] = {'T', 'V', 'J', '1'};
constexpr char JOURNAL_END[4] = {'T', 'V', 'J', '.'};
// A journal never holds more than every block of the largest file twice over.
constexpr std::uint32_t MAX_JOURNAL_SIZE = 8u << 20;

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

ErrorCode writeAll(DosFileSystem& files, DosHandle h, std::uint32_t offset, const std::uint8_t* bytes,
                   std::size_t count) {
  std::uint32_t position = 0;
  ErrorCode e = files.seek(h, offset, SeekFrom::START, position);
  if (e != OK) return e;
  std::size_t done = 0;
  e = files.write(h, bytes, count, done);
  if (e != OK) return e;
  return done == count ? OK : DOS_DISK_FULL;
}

using Extents = std::map<std::uint32_t, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> serialize(const Extents& extents) {
  std::vector<std::uint8_t> out(JOURNAL_MAGIC, JOURNAL_MAGIC + 4);
  auto put = [&](std::uint32_t v) {
    std::uint8_t b[4];
    put32(b, v);
    out.insert(out.end(), b, b + 4);
  };
  put(static_cast<std::uint32_t>(extents.size()));
  for (const auto& [offset, bytes] : extents) {
    put(offset);
    put(static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  put(fnv1a(out.data(), out.size()));
  out.insert(out.end(), JOURNAL_END, JOURNAL_END + 4);
  return out;
}

bool parse(const std::vector<std::uint8_t>& in, Extents& extents) {
  if (in.size() < 16 || std::memcmp(in.data(), JOURNAL_MAGIC, 4) != 0) return false;
  if (std::memcmp(in.data() + in.size() - 4, JOURNAL_END, 4) != 0) return false;
  std::size_t body = in.size() - 8;
  if (get32(in.data() + body) != fnv1a(in.data(), body)) return false;
  std::size_t at = 8;
  std::uint32_t count = get32(in.data() + 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (body - at < 8) return false;
    std::uint32_t offset = get32(in.data() + at), length = get32(in.data() + at + 4);
    at += 8;
    if (body - at < length) return false;
    extents[offset].assign(in.begin() + static_cast<std::ptrdiff_t>(at),
                           in.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return at == body;
}

// The stock file gets the journal's extents: first its clean flag goes to 0, so that a
// reader that does not know journals sees a file in the middle of a change; then the extents
// from the end of the file down, so that appended blocks exist before the header that names
// them, and the header (with its own clean flag) comes last.
ErrorCode apply(DosFileSystem& files, DosHandle h, const Extents& extents, std::uint64_t diskSize) {
  if (diskSize > H_CLEAN_FLAG) {
    std::uint8_t unclean = 0;
    ErrorCode e = writeAll(files, h, H_CLEAN_FLAG, &unclean, 1);
    if (e != OK) return e;
  }
  for (auto it = extents.rbegin(); it != extents.rend(); ++it) {
    ErrorCode e = writeAll(files, h, it->first, it->second.data(), it->second.size());
    if (e != OK) return e;
  }
  return files.commit(h);
}

}  // namespace

ErrorCode StockStore::Impl::ensureOpen(Access access) {
  if (isOpen && (access == Access::READ || openForWriting)) return OK;
  if (!loaded) return ERR_FILE_NOT_OPEN;
  if (isOpen) {
    files.close(handle);
    isOpen = false;
  }
  bool writing = access == Access::WRITE;
  ErrorCode e = files.open(fileName, writing ? OpenMode::READ_WRITE : OpenMode::READ, handle);
  if (e != OK) return e;
  isOpen = true;
  openForWriting = writing;
  return OK;
}

ErrorCode StockStore::Impl::readAt(std::uint32_t offset, void* buffer, std::size_t count) {
  if (count == 0) return OK;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint64_t end = std::uint64_t{offset} + count;
  // Entirely inside one pending extent: no need to ask the disk.
  auto covering = pending.upper_bound(offset);
  bool covered = false;
  if (covering != pending.begin()) {
    --covering;
    covered = covering->first + covering->second.size() >= end;
  }
  ErrorCode result = end > logicalSize() ? DOS_READ_PAST_END : OK;
  // Bytes neither on disk nor written by the operation read as zeros, never as whatever the
  // buffer held.
  if (!covered && end > diskSize) {
    std::uint64_t from = std::max<std::uint64_t>(offset, diskSize);
    std::memset(out + (from - offset), 0, static_cast<std::size_t>(end - from));
  }
  if (!covered && offset < diskSize) {
    std::size_t fromDisk = static_cast<std::size_t>(std::min<std::uint64_t>(end, diskSize) - offset);
    ErrorCode e = ensureOpen(Access::READ);
    if (e != OK) return e;
    std::uint32_t position = 0;
    e = files.seek(handle, offset, SeekFrom::START, position);
    if (e != OK) return e;
    std::size_t done = 0;
    e = files.read(handle, out, fromDisk, done);
    if (e != OK) return e;
    if (done < fromDisk) result = DOS_READ_PAST_END;
  }
  // What the operation wrote wins over what the disk holds.
  auto it = pending.upper_bound(offset);
  if (it != pending.begin()) --it;
  for (; it != pending.end() && it->first < end; ++it) {
    std::uint64_t from = std::max<std::uint64_t>(it->first, offset);
    std::uint64_t to = std::min<std::uint64_t>(it->first + it->second.size(), end);
    if (from < to) std::memcpy(out + (from - offset), it->second.data() + (from - it->first), to - from);
  }
  return result;
}

ErrorCode StockStore::Impl::writeAt(std::uint32_t offset, const void* buffer, std::size_t count) {
  if (count == 0) return OK;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint64_t end = std::uint64_t{offset} + count;
  // Merge with every extent it overlaps or touches.
  std::uint64_t begin = offset, last = end;
  auto first = pending.upper_bound(offset);
  if (first != pending.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
  auto stop = first;
  while (stop != pending.end() && stop->first <= end) {
    begin = std::min<std::uint64_t>(begin, stop->first);
    last = std::max<std::uint64_t>(last, stop->first + stop->second.size());
    ++stop;
  }
  if (first == stop) {
    pending.emplace(offset, std::vector<std::uint8_t>(bytes, bytes + count));
  } else if (std::next(first) == stop && first->first == begin) {
    // Inside one extent or at its end, as stocks added one after the other are: in place.
    std::vector<std::uint8_t>& extent = first->second;
    if (extent.size() < last - begin) extent.resize(static_cast<std::size_t>(last - begin));
    std::memcpy(extent.data() + (offset - begin), bytes, count);
  } else {
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(last - begin));
    for (auto it = first; it != stop; ++it)
      std::memcpy(merged.data() + (it->first - begin), it->second.data(), it->second.size());
    std::memcpy(merged.data() + (offset - begin), bytes, count);
    pending.erase(first, stop);
    pending.emplace(static_cast<std::uint32_t>(begin), std::move(merged));
  }
  // Cached quote areas follow.
  for (int n = 1; n <= blockCount; ++n) {
    std::vector<std::uint8_t>& cached = areaCache[n];
    if (cached.empty()) continue;
    std::uint64_t from = std::max<std::uint64_t>(areaOffset(n, 1), offset);
    std::uint64_t to = std::min<std::uint64_t>(areaOffset(n, 1) + cached.size(), end);
    if (from < to) std::memcpy(cached.data() + (from - areaOffset(n, 1)), bytes + (from - offset), to - from);
  }
  return OK;
}

ErrorCode StockStore::Impl::closeFile(bool evenDuringUpdate) {
  if (updating && !evenDuringUpdate) return OK;
  if (!isOpen) return OK;
  ErrorCode e = files.close(handle);
  isOpen = false;
  openForWriting = false;
  handle = 0;
  return e;
}

void StockStore::Impl::discard() {
  pending.clear();
  headBlock = 0;
  headDirty = false;
  dropAreaCache();
}

Cp437String StockStore::Impl::journalPath() const { return journalPathOf(fileName); }

Cp437String StockStore::Impl::journalPathOf(Cp437View stockPath) {
  Cp437String path(stockPath);
  std::size_t name = path.find_last_of("\\/:");
  name = name == Cp437String::npos ? 0 : name + 1;
  std::size_t dot = path.find('.', name);
  if (dot != Cp437String::npos) path.resize(dot);
  return path + ".$$$";
}

ErrorCode StockStore::Impl::commit() {
  ErrorCode e = flushHead();
  if (e != OK || pending.empty()) return e;
  // The header goes with every change: it is the last write, the one that sets the clean
  // flag back.
  e = writeHeader();
  if (e != OK) return e;
  // A file that cannot be written says so before anything is written beside it.
  e = ensureOpen(Access::WRITE);
  if (e != OK) return e;
  Cp437String journal = journalPath();
  std::vector<std::uint8_t> bytes = serialize(pending);
  if (bytes.size() > MAX_JOURNAL_SIZE) return ERR_NO_MEMORY;
  DosHandle h = 0;
  e = files.create(journal, h);
  if (e != OK) return e;
  e = writeAll(files, h, 0, bytes.data(), bytes.size());
  if (e == OK) e = files.commit(h);
  ErrorCode c = files.close(h);
  if (e == OK) e = c;
  if (e != OK) {
    files.remove(journal);  // incomplete: it never reached the stock file
    return e;
  }
  e = apply(files, handle, pending, diskSize);
  // A journal that could not be applied stays, and the next opening finishes it.
  if (e != OK) return e;
  diskSize = logicalSize();
  pending.clear();
  return files.remove(journal);
}

ErrorCode StockStore::Impl::finish(ErrorCode result) {
  if (updating) return result;
  if (result == OK) result = commit();
  ErrorCode c = closeFile();
  if (result == OK) return c;
  {
    // The model went ahead of the file: read it again from what the file holds.
    discard();
    Cp437String path = fileName;
    CommandBlock kept = command;
    reset();
    if (readModel(path) == OK) {
      fileName = path;
      loaded = true;
      command = kept;
    } else {
      reset();
    }
    closeFile(true);
  }
  return result;
}

// Run before the stock file is read: a complete journal is applied, an incomplete one goes.
ErrorCode StockStore::Impl::finishJournal(Cp437View path) {
  Cp437String journal = journalPathOf(path);
  if (!files.exists(journal)) return OK;
  DosHandle h = 0;
  ErrorCode e = files.open(journal, OpenMode::READ, h);
  if (e != OK) return e;
  std::uint32_t size = 0;
  e = files.fileSize(h, size);
  std::vector<std::uint8_t> bytes;
  if (e == OK && size <= MAX_JOURNAL_SIZE) {
    bytes.resize(size);
    std::size_t done = 0;
    e = files.read(h, bytes.data(), bytes.size(), done);
    bytes.resize(done);
  }
  files.close(h);
  if (e != OK) return e;
  Extents extents;
  if (!parse(bytes, extents)) return files.remove(journal);
  DosHandle target = 0;
  e = files.open(path, OpenMode::READ_WRITE, target);
  // A file that cannot be written keeps its journal; it opens as it is, marked unclean.
  if (e == DOS_ACCESS_DENIED || e == DOS_WRITE_PROTECTED) return OK;
  if (e != OK) return e;
  std::uint32_t targetSize = 0;
  e = files.fileSize(target, targetSize);
  if (e == OK) e = apply(files, target, extents, targetSize);
  ErrorCode c = files.close(target);
  if (e == OK) e = c;
  return e == OK ? files.remove(journal) : e;
}

}  // namespace tv
