// The block comes from our own build, but it is still read as outside bytes: every count and
// length is checked against the end before it is used, and a fault leaves the resource empty.
// The whole block is walked once at load, so later lookups never touch unchecked bytes.
#include "tui/dialog_resource.h"

#include <algorithm>
#include <utility>

namespace tv {

namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t n) const { return n <= bytes_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }
  std::uint8_t u8() { return bytes_[pos_++]; }
  std::uint16_t u16() {
    const auto low = bytes_[pos_];
    const auto high = bytes_[pos_ + 1];
    pos_ += 2;
    return static_cast<std::uint16_t>(low | (high << 8));
  }
  void skip(std::size_t n) { pos_ += n; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

const DialogTemplate* DialogResource::findTemplate(int id) const {
  // Templates stand in increasing id order (checked at load).
  const auto it = std::lower_bound(templates_.begin(), templates_.end(), id,
                                   [](const DialogTemplate& t, int key) { return t.id < key; });
  return it != templates_.end() && it->id == id ? &*it : nullptr;
}

const ResourceString* DialogResource::findResourceString(std::uint16_t id) const {
  if (id == NO_STRING) return nullptr;
  for (const auto& entry : strings_) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

const ResourceString* DialogResource::findResourceString(std::uint16_t id,
                                                         std::uint8_t& hotIndex) const {
  const ResourceString* entry = findResourceString(id);
  if (entry) hotIndex = entry->hotIndex;
  return entry;
}

ErrorCode loadDialogResource(std::span<const std::uint8_t> block, DialogResource& resource) {
  resource = DialogResource();
  DialogResource loaded;
  loaded.bytes_.assign(block.begin(), block.end());
  Reader in(loaded.bytes_);

  if (!in.has(RESOURCE_HEAD_SIZE)) return ERR_UNREADABLE_FILE;
  const std::uint16_t stringSlots = in.u16();
  const std::uint16_t dialogCount = in.u16();
  if (stringSlots == 0) return ERR_UNREADABLE_FILE;  // the count includes one spare slot

  loaded.templates_.reserve(dialogCount);
  for (std::uint16_t d = 0; d < dialogCount; ++d) {
    if (!in.has(DIALOG_HEADER_SIZE)) return ERR_UNREADABLE_FILE;
    DialogTemplate t;
    t.id = in.u16();
    t.x1 = in.u8();
    t.y1 = in.u8();
    t.x2 = in.u8();
    t.y2 = in.u8();
    t.showFlags = in.u16();
    t.titleId = in.u16();
    const std::uint8_t controlCount = in.u8();
    if (!loaded.templates_.empty() && loaded.templates_.back().id >= t.id) {
      return ERR_UNREADABLE_FILE;  // lookups rely on increasing ids
    }
    if (!in.has(CONTROL_TEMPLATE_SIZE * controlCount)) return ERR_UNREADABLE_FILE;
    t.controls.reserve(controlCount);
    for (std::uint8_t c = 0; c < controlCount; ++c) {
      ControlTemplate ct;
      ct.id = in.u8();
      ct.x1 = in.u8();
      ct.y1 = in.u8();
      ct.x2 = in.u8();
      ct.y2 = in.u8();
      ct.textId = in.u16();
      ct.kind = static_cast<ControlKind>(in.u8());
      ct.helpId = in.u16();
      t.controls.push_back(ct);
    }
    loaded.templates_.push_back(std::move(t));
  }

  const std::size_t stringCount = stringSlots - 1u;
  // Each entry takes at least its 4-byte head: refuse an absurd count before reserving.
  if (in.left() / STRING_ENTRY_HEAD_SIZE < stringCount) return ERR_UNREADABLE_FILE;
  loaded.strings_.reserve(stringCount);
  for (std::size_t s = 0; s < stringCount; ++s) {
    if (!in.has(STRING_ENTRY_HEAD_SIZE)) return ERR_UNREADABLE_FILE;
    ResourceString entry;
    entry.id = in.u16();
    entry.hotIndex = in.u8();
    const std::uint8_t length = in.u8();
    if (!in.has(length)) return ERR_UNREADABLE_FILE;
    entry.text = Cp437View(reinterpret_cast<const char*>(loaded.bytes_.data() + in.pos()),
                           length);
    in.skip(length);
    loaded.strings_.push_back(entry);
  }
  if (in.left() != 0) return ERR_UNREADABLE_FILE;  // a count that disagrees with the data

  loaded.stringSlots_ = stringSlots;
  resource = std::move(loaded);
  return OK;
}

Dialog::Dialog(Dialog&& other) noexcept
    : id(other.id),
      title(std::move(other.title)),
      list(other.list),
      controls(std::move(other.controls)),
      focused(other.focused),
      showCount(other.showCount),
      showFlags(other.showFlags),
      active(other.active),
      x1(other.x1),
      y1(other.y1),
      x2(other.x2),
      y2(other.y2) {
  other.controls.clear();
  other.focused = nullptr;
  other.list = nullptr;
  other.id = -1;
}

Dialog& Dialog::operator=(Dialog&& other) noexcept {
  if (this == &other) return *this;
  id = other.id;
  title = std::move(other.title);
  list = other.list;
  controls = std::move(other.controls);
  focused = other.focused;
  showCount = other.showCount;
  showFlags = other.showFlags;
  active = other.active;
  x1 = other.x1;
  y1 = other.y1;
  x2 = other.x2;
  y2 = other.y2;
  other.controls.clear();
  other.focused = nullptr;
  other.list = nullptr;
  other.id = -1;
  return *this;
}

void initDialog(Dialog& dialog, std::int16_t id, std::uint8_t x1, std::uint8_t y1,
                std::uint8_t x2, std::uint8_t y2, std::uint16_t showFlags) {
  dialog.id = id;
  dialog.x1 = x1;
  dialog.y1 = y1;
  dialog.x2 = x2;
  dialog.y2 = y2;
  dialog.list = nullptr;
  dialog.controls.clear();
  dialog.focused = nullptr;
  dialog.title.clear();
  dialog.showCount = 0;
  dialog.showFlags = showFlags;
  dialog.active = 0;
}

Control& addControl(Dialog& dialog, std::int16_t id, std::uint8_t x1, std::uint8_t y1,
                    std::uint8_t x2, std::uint8_t y2, ControlKind kind, Cp437View text,
                    std::optional<Cp437View> help, std::uint8_t hotIndex) {
  Control control;
  control.id = id;
  control.x1 = x1;
  control.y1 = y1;
  control.x2 = x2;
  control.y2 = y2;
  control.kind = kind;
  control.text = Cp437String(text.substr(0, MAX_CONTROL_TEXT));
  control.help = help;
  // hotIndex 255 has no 1-based position in a byte: treat it as no hot letter.
  control.hotPos = hotIndex == 255 ? 1 : static_cast<std::uint8_t>(hotIndex + 1);
  control.enabled = kind == ControlKind::CONTROL_TEXT ? 0 : 1;
  dialog.controls.push_front(std::move(control));
  return dialog.controls.front();
}

void buildDialog(const DialogResource& resource, int id, Dialog& dialog) {
  dialog.id = -1;
  dialog.list = nullptr;
  dialog.controls.clear();
  dialog.focused = nullptr;
  dialog.active = 0;
  const DialogTemplate* t = resource.findTemplate(id);
  if (!t) return;
  initDialog(dialog, static_cast<std::int16_t>(t->id), t->x1, t->y1, t->x2, t->y2,
             t->showFlags);
  if (const ResourceString* title = resource.findResourceString(t->titleId)) {
    dialog.title = Cp437String(title->text.substr(0, MAX_DIALOG_TITLE));
  }
  for (const ControlTemplate& ct : t->controls) {
    std::optional<Cp437View> help;
    if (const ResourceString* h = resource.findResourceString(ct.helpId)) help = h->text;
    std::uint8_t hotIndex = 0;
    const ResourceString* text = resource.findResourceString(ct.textId, hotIndex);
    if (!text) continue;  // filler record
    addControl(dialog, ct.id, ct.x1, ct.y1, ct.x2, ct.y2, ct.kind, text->text, help, hotIndex);
  }
}

void freeDialog(Dialog& dialog) {
  dialog.controls.clear();
  dialog.focused = nullptr;
}

}  // namespace tv
