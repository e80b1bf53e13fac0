// The block reader and the building of dialogs, on small hand-made blocks and on the
// program's own block.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "resources/dialog_resource_bytes.h"
#include "tui/dialog_resource.h"

namespace tv {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct StringSpec {
  std::uint16_t id;
  std::uint8_t hot;
  std::string text;
};
struct ControlSpec {
  std::uint8_t id, x1, y1, x2, y2;
  std::uint16_t text;
  std::uint8_t kind;
  std::uint16_t help;
};
struct DialogSpec {
  std::uint16_t id;
  std::uint8_t x1, y1, x2, y2;
  std::uint16_t flags, title;
  std::vector<ControlSpec> controls;
};

void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes makeBlock(const std::vector<DialogSpec>& dialogs, const std::vector<StringSpec>& strings) {
  Bytes out;
  put16(out, static_cast<unsigned>(strings.size() + 1));
  put16(out, static_cast<unsigned>(dialogs.size()));
  for (const DialogSpec& d : dialogs) {
    put16(out, d.id);
    out.insert(out.end(), {d.x1, d.y1, d.x2, d.y2});
    put16(out, d.flags);
    put16(out, d.title);
    out.push_back(static_cast<std::uint8_t>(d.controls.size()));
    for (const ControlSpec& c : d.controls) {
      out.insert(out.end(), {c.id, c.x1, c.y1, c.x2, c.y2});
      put16(out, c.text);
      out.push_back(c.kind);
      put16(out, c.help);
    }
  }
  for (const StringSpec& s : strings) {
    put16(out, s.id);
    out.push_back(s.hot);
    out.push_back(static_cast<std::uint8_t>(s.text.size()));
    out.insert(out.end(), s.text.begin(), s.text.end());
  }
  return out;
}

// Writes a loaded resource back in the block layout.
Bytes encode(const DialogResource& resource) {
  std::vector<DialogSpec> dialogs;
  for (const DialogTemplate& t : resource.templates()) {
    DialogSpec d{t.id, t.x1, t.y1, t.x2, t.y2, t.showFlags, t.titleId, {}};
    for (const ControlTemplate& c : t.controls) {
      d.controls.push_back({c.id, c.x1, c.y1, c.x2, c.y2, c.textId,
                            static_cast<std::uint8_t>(c.kind), c.helpId});
    }
    dialogs.push_back(d);
  }
  std::vector<StringSpec> strings;
  for (const ResourceString& s : resource.strings()) {
    strings.push_back({s.id, s.hotIndex, asBytes(s.text)});
  }
  return makeBlock(dialogs, strings);
}

// A block like the program's error box, with the odd records the format allows.
Bytes sampleBlock() {
  return makeBlock(
      {{1000, 13, 9, 56, 16, 0x3333, 1,
        {{12, 2, 1, 40, 4, 2, 1, NO_STRING},
         {7, 1, 1, 5, 3, 999, 0, NO_STRING},  // filler: text id without a string
         {1, 18, 4, 25, 6, 3, 0, 4}}},
       {1005, 1, 1, 40, 10, 0x2222, 5,
        {{2, 1, 1, 10, 3, 6, 0, 999},  // help id without a string
         {3, 12, 1, 20, 3, 7, 0, NO_STRING},
         {4, 1, 4, 5, 6, 8, 3, NO_STRING}}}},
      {{1, 77, " Erreur "},
       {2, 0, ""},
       {3, 2, "  Ok"},
       {4, 9, "Pour revenir"},
       {5, 0, "A title that is far too long"},
       {6, 0, " Sans"},
       {7, 1, " Ok"},
       {7, 3, " Second entry with id 7"},
       {8, 0, std::string(240, 'x')},
       {0xFFFF, 0, "never found"}});
}

const Control* controlOf(const Dialog& dialog, int id) {
  for (const Control& c : dialog.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(DialogResourceBlock, ProgramBlockRoundTrips) {
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(dialogResourceBytes(), resource), OK);
  const auto bytes = dialogResourceBytes();
  EXPECT_EQ(encode(resource), Bytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(resource.bytes().size(), bytes.size());
}

TEST(DialogResourceBlock, BuildsControlsInReverseTemplateOrder) {
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(sampleBlock(), resource), OK);
  Dialog dialog;
  buildDialog(resource, 1000, dialog);
  ASSERT_EQ(dialog.id, 1000);
  EXPECT_EQ(dialog.title, " Erreur ");
  EXPECT_EQ(dialog.showFlags, 0x3333);
  EXPECT_EQ((std::array<int, 4>{dialog.x1, dialog.y1, dialog.x2, dialog.y2}),
            (std::array<int, 4>{13, 9, 56, 16}));
  // Button 1 first, then static 12; the filler record is left out.
  ASSERT_EQ(dialog.controls.size(), 2u);
  const Control& button = dialog.controls.front();
  const Control& message = dialog.controls.back();
  EXPECT_EQ(button.id, 1);
  EXPECT_EQ(message.id, 12);
  EXPECT_EQ(button.kind, ControlKind::CONTROL_BUTTON);
  EXPECT_EQ(button.enabled, 1);
  EXPECT_EQ(button.hotPos, 3);
  EXPECT_EQ(button.hotLetter(), 'O');
  ASSERT_TRUE(button.help.has_value());
  EXPECT_EQ(*button.help, "Pour revenir");
  EXPECT_EQ(message.kind, ControlKind::CONTROL_TEXT);
  EXPECT_EQ(message.enabled, 0);
  EXPECT_TRUE(message.text.empty());
  EXPECT_FALSE(message.help.has_value());
  EXPECT_EQ(dialog.focused, nullptr);
  EXPECT_EQ(dialog.active, 0);
  EXPECT_EQ(dialog.showCount, 0);
}

TEST(DialogResourceBlock, HotLettersCutsAndLookups) {
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(sampleBlock(), resource), OK);
  Dialog dialog;
  buildDialog(resource, 1005, dialog);
  EXPECT_EQ(dialog.title, "A title that is far ");  // cut to 20
  const Control* sans = controlOf(dialog, 2);
  const Control* ok = controlOf(dialog, 3);
  const Control* number = controlOf(dialog, 4);
  ASSERT_TRUE(sans && ok && number);
  EXPECT_EQ(sans->hotPos, 1);  // hotIndex 0: no hot letter shown
  EXPECT_EQ(sans->hotLetter(), 0);
  EXPECT_FALSE(sans->help.has_value());  // help id resolves to nothing
  EXPECT_EQ(ok->text, " Ok");            // the first entry with the id wins
  EXPECT_EQ(ok->hotPos, 2);
  EXPECT_EQ(ok->hotLetter(), 'O');
  EXPECT_EQ(number->kind, ControlKind::CONTROL_NUMBER);
  EXPECT_EQ(number->text.size(), MAX_CONTROL_TEXT);
  EXPECT_EQ(number->enabled, 1);

  // 0xFFFF means "none" even when an entry carries that id.
  EXPECT_EQ(resource.findResourceString(NO_STRING), nullptr);
  std::uint8_t hot = 42;
  EXPECT_EQ(resource.findResourceString(NO_STRING, hot), nullptr);
  EXPECT_EQ(hot, 42);
  ASSERT_NE(resource.findResourceString(3, hot), nullptr);
  EXPECT_EQ(hot, 2);
  EXPECT_EQ(resource.findResourceString(12345), nullptr);
  EXPECT_EQ(resource.findTemplate(1001), nullptr);
}

TEST(DialogResourceBlock, UnknownIdLeavesAnEmptyRecord) {
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(sampleBlock(), resource), OK);
  Dialog dialog;
  buildDialog(resource, 1000, dialog);
  dialog.focused = &dialog.controls.front();
  dialog.active = 1;
  buildDialog(resource, 4242, dialog);
  EXPECT_EQ(dialog.id, -1);
  EXPECT_TRUE(dialog.controls.empty());
  EXPECT_EQ(dialog.focused, nullptr);
  EXPECT_EQ(dialog.active, 0);

  // Building again starts from a clean record.
  buildDialog(resource, 1000, dialog);
  dialog.showCount = 3;
  buildDialog(resource, 1000, dialog);
  EXPECT_EQ(dialog.controls.size(), 2u);
  EXPECT_EQ(dialog.showCount, 0);
  freeDialog(dialog);
  EXPECT_TRUE(dialog.controls.empty());
  EXPECT_EQ(dialog.focused, nullptr);
}

TEST(DialogResourceBlock, DialogsBuiltInCode) {
  Dialog dialog;
  initDialog(dialog, 2000, 15, 7, 66, 16, 0x3333);
  addControl(dialog, 2, 3, 6, 16, 8, ControlKind::CONTROL_BUTTON, " Abandonner ", std::nullopt, 1);
  addControl(dialog, 1, 19, 6, 33, 8, ControlKind::CONTROL_BUTTON, " Recommencer ", std::nullopt,
             1);
  Control& text = addControl(dialog, 10, 5, 1, 48, 3, ControlKind::CONTROL_TEXT,
                             Cp437String(300, 'y'), std::nullopt, 255);
  EXPECT_EQ(dialog.controls.front().id, 10);
  EXPECT_EQ(text.enabled, 0);
  EXPECT_EQ(text.text.size(), MAX_CONTROL_TEXT);
  EXPECT_EQ(text.hotPos, 1);  // 255 has no position: no hot letter
  EXPECT_EQ((++dialog.controls.begin())->hotLetter(), 'R');

  // Moving a dialog keeps its focus on the same control.
  dialog.focused = &*(++dialog.controls.begin());
  Dialog moved(std::move(dialog));
  ASSERT_NE(moved.focused, nullptr);
  EXPECT_EQ(moved.focused->id, 1);
  EXPECT_EQ(dialog.focused, nullptr);
  EXPECT_TRUE(dialog.controls.empty());
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

TEST(DialogResourceBlock, MalformedBlocksAreRefused) {
  const Bytes good = sampleBlock();
  Bytes trailing = good;
  trailing.push_back(0);
  // Second template's id (offset 4 + 11 + 3 x 10) made smaller than the first's.
  const Bytes outOfOrder = withByte(withByte(good, 45, 0xE7), 46, 0x03);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"head cut short", {11, 0, 2}},
      {"no string slot", Bytes{0, 0, 0, 0}},
      {"more dialogs than present", withByte(good, 2, 3)},
      {"more strings than present", withByte(good, 0, 12)},
      {"fewer strings than present", withByte(good, 0, 10)},
      {"absurd string count", withByte(withByte(good, 0, 0xFF), 1, 0xFF)},
      {"control count past the end", withByte(good, 14, 200)},
      {"string length past the end", withByte(good, good.size() - 12, 200)},
      {"templates out of order", outOfOrder},
      {"bytes left over", trailing},
  };
  for (const Case& c : cases) {
    DialogResource resource;
    ASSERT_EQ(loadDialogResource(good, resource), OK);
    EXPECT_EQ(loadDialogResource(c.bytes, resource), ERR_UNREADABLE_FILE) << c.what;
    EXPECT_FALSE(resource.loaded()) << c.what;
    EXPECT_TRUE(resource.templates().empty()) << c.what;
    EXPECT_EQ(resource.findResourceString(1), nullptr) << c.what;
  }
}

TEST(DialogResourceBlock, EveryCutOfTheProgramBlockIsRefused) {
  const auto full = dialogResourceBytes();
  DialogResource resource;
  for (std::size_t size = 0; size < full.size(); ++size) {
    if (loadDialogResource(full.first(size), resource) != ERR_UNREADABLE_FILE) {
      ADD_FAILURE() << "a block cut to " << size << " bytes was accepted";
      break;
    }
  }
  EXPECT_EQ(loadDialogResource(full, resource), OK);
}

}  // namespace
}  // namespace tv
