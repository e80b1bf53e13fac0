#pragma once
// Every dialog and message box of the program is data: a block of constant bytes, compiled
// from resources/*.dlg at build time, holds the dialog templates (frame, title, controls) and
// the strings they use. loadDialogResource checks the whole block once and keeps its own copy;
// buildDialog then turns a template into a Dialog record that the engine opens and runs and
// that its owner may change (texts, enabled state, an attached list box).
//
// Block layout (little-endian, texts in code page 437):
//   head            u16 stringSlots (number of strings + 1), u16 dialogCount
//   dialogCount x   u16 id, u8 x1 y1 x2 y2, u16 showFlags, u16 titleId (0xFFFF none),
//                   u8 controlCount, then controlCount x
//                   { u8 id, u8 x1 y1 x2 y2 (relative), u16 textId, u8 kind, u16 helpId }
//   stringSlots-1 x u16 id, u8 hotIndex, u8 length n, n bytes of text
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <vector>

#include "messages/error_codes.h"
#include "platform/cp437.h"
#include "platform/error_code.h"

namespace tv {

struct ListBox;  // lists and scroll bars

enum class ControlKind : std::uint8_t {
  CONTROL_BUTTON = 0,  // push button; choosing it ends the dialog with its id
  CONTROL_TEXT = 1,    // static text, never focusable, no frame
  CONTROL_EDIT = 2,    // edit field, characters 32 to 253
  CONTROL_NUMBER = 3,  // edit field for digits and a decimal point
};  // other byte values may occur in a block; they draw nothing

inline constexpr std::uint16_t NO_STRING = 0xFFFF;      // title or help id meaning "none"
inline constexpr std::uint16_t EMPTY_STRING_ID = 2;     // text of fields that code fills in
inline constexpr std::size_t MAX_DIALOG_TITLE = 20;
inline constexpr std::size_t MAX_CONTROL_TEXT = 230;
inline constexpr std::size_t RESOURCE_HEAD_SIZE = 4;
inline constexpr std::size_t DIALOG_HEADER_SIZE = 11;
inline constexpr std::size_t CONTROL_TEMPLATE_SIZE = 10;
inline constexpr std::size_t STRING_ENTRY_HEAD_SIZE = 4;

// The records as stored in the block.
struct ControlTemplate {
  std::uint8_t id = 0;
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the dialog's x1, y1
  std::uint16_t textId = 0;
  ControlKind kind = ControlKind::CONTROL_BUTTON;
  std::uint16_t helpId = NO_STRING;
};

struct DialogTemplate {
  std::uint16_t id = 0;
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute screen columns and rows
  std::uint16_t showFlags = 0;
  std::uint16_t titleId = NO_STRING;
  std::vector<ControlTemplate> controls;  // template order
};

struct ResourceString {
  std::uint16_t id = 0;
  std::uint8_t hotIndex = 0;  // 0-based hot letter of a button label; 0 = none
  Cp437View text;             // points into the resource's bytes
};

class DialogResource {
 public:
  DialogResource() = default;
  DialogResource(const DialogResource&) = delete;  // strings point into bytes_
  DialogResource& operator=(const DialogResource&) = delete;
  DialogResource(DialogResource&&) noexcept = default;
  DialogResource& operator=(DialogResource&&) noexcept = default;

  bool loaded() const { return !bytes_.empty(); }
  std::uint16_t stringSlots() const { return stringSlots_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Templates in block order (increasing id), strings in block order.
  const std::vector<DialogTemplate>& templates() const { return templates_; }
  const std::vector<ResourceString>& strings() const { return strings_; }

  // The template with that id, or null.
  const DialogTemplate* findTemplate(int id) const;

  // The first string entry with that id, or null; NO_STRING gives null without searching.
  const ResourceString* findResourceString(std::uint16_t id) const;
  // The same, also giving the entry's hotIndex (left unchanged when there is none).
  const ResourceString* findResourceString(std::uint16_t id, std::uint8_t& hotIndex) const;

 private:
  friend ErrorCode loadDialogResource(std::span<const std::uint8_t> block,
                                      DialogResource& resource);
  std::vector<std::uint8_t> bytes_;
  std::uint16_t stringSlots_ = 0;
  std::vector<DialogTemplate> templates_;
  std::vector<ResourceString> strings_;
};

// Checks and takes a copy of the block. On any fault (cut short, a count or length running
// past the end, templates out of increasing id order, bytes left over) the resource is left
// empty and ERR_UNREADABLE_FILE is returned.
ErrorCode loadDialogResource(std::span<const std::uint8_t> block, DialogResource& resource);

struct Control {
  std::int16_t id = 0;
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the dialog's top-left corner
  Cp437String text;                             // at most MAX_CONTROL_TEXT characters
  std::uint8_t enabled = 1;                     // always 0 for CONTROL_TEXT
  std::optional<Cp437View> help;                // row-25 help, inside the resource
  ControlKind kind = ControlKind::CONTROL_BUTTON;
  std::uint8_t hotPos = 1;  // 1-based position of the hot letter in text; 1 = none shown

  // The hot letter, or 0 when none is shown.
  char hotLetter() const {
    return hotPos > 1 && hotPos <= text.size() ? text[hotPos - 1] : '\0';
  }
};

struct Dialog {
  std::int16_t id = -1;  // -1 until a template has been found
  Cp437String title;     // at most MAX_DIALOG_TITLE characters
  ListBox* list = nullptr;
  // List order: each new control goes to the front, so this runs in reverse template order.
  // Everything that walks the controls in order walks this list.
  std::list<Control> controls;
  Control* focused = nullptr;  // points into controls, or null
  std::uint8_t showCount = 0;  // runs through the message-box schedule, 0-3
  std::uint16_t showFlags = 0;
  std::uint8_t active = 0;
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  Dialog() = default;
  Dialog(const Dialog&) = delete;  // focused would point into the other record
  Dialog& operator=(const Dialog&) = delete;
  Dialog(Dialog&& other) noexcept;
  Dialog& operator=(Dialog&& other) noexcept;
};

void initDialog(Dialog& dialog, std::int16_t id, std::uint8_t x1, std::uint8_t y1,
                std::uint8_t x2, std::uint8_t y2, std::uint16_t showFlags);

Control& addControl(Dialog& dialog, std::int16_t id, std::uint8_t x1, std::uint8_t y1,
                    std::uint8_t x2, std::uint8_t y2, ControlKind kind, Cp437View text,
                    std::optional<Cp437View> help, std::uint8_t hotIndex);

// Builds the dialog from the template with that id; an unknown id leaves id -1 and no
// controls. Controls whose text id resolves to no string are left out.
void buildDialog(const DialogResource& resource, int id, Dialog& dialog);

void freeDialog(Dialog& dialog);

// messageBox and findControl run through the engine and live with it (dialog engine).

}  // namespace tv
