// The resource compiler: what a good source becomes in the block, and the message (file and
// line) for each kind of fault it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "tools/rescomp.h"
#include "tui/dialog_resource.h"

namespace tv {
namespace {

using rescomp::compileDialogSources;
using rescomp::SourceFile;

TEST(ResourceCompiler, CompilesTextsHotLettersAndSharedStrings) {
  const std::string source =
      "# comment line\n"
      "dialog 1001 10 5 50 12 flags 0x2222 title \" Vérifier \"  # trailing comment\n"
      "  text   10 2 0 30 2 \"Déjà vu && \\\"cité\\\"\"\n"
      "  button  1 2 3  8 5 \" &Oui\" help \"Pour revenir\"\n"
      "  button  2 10 3 18 5 \" a&Chat\" help \"Pour revenir\"\n"
      "  edit   12 20 3 30 5\n"
      "  filler  0 0 0 0 0\n"
      "end\n"
      "dialog 1000 1 1 20 5 flags 0x3333\n"
      "  button  1 2 1 8 3 \" &Oui\"\n"
      "end\n";
  const auto result = compileDialogSources({{"a.dlg", source}});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().format();
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(result.block, resource), OK);

  ASSERT_EQ(resource.templates().size(), 2u);
  EXPECT_EQ(resource.templates()[0].id, 1000);  // sorted by id
  EXPECT_EQ(resource.templates()[1].id, 1001);
  EXPECT_EQ(resource.templates()[0].titleId, NO_STRING);

  Dialog dialog;
  buildDialog(resource, 1001, dialog);
  EXPECT_EQ(dialog.title, Cp437String(" V\x82rifier "));
  EXPECT_EQ(dialog.controls.size(), 4u);  // the filler is left out
  std::vector<int> ids;
  for (const Control& c : dialog.controls) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<int>{12, 2, 1, 10}));
  const Control& text = dialog.controls.back();
  EXPECT_EQ(text.text, Cp437String("D\x82j\x85 vu & \"cit\x82\""));
  const Control& chat = *(++dialog.controls.begin());
  EXPECT_EQ(chat.text, " aChat");
  EXPECT_EQ(chat.hotLetter(), 'C');
  const Control& edit = dialog.controls.front();
  EXPECT_EQ(edit.kind, ControlKind::CONTROL_EDIT);
  EXPECT_TRUE(edit.text.empty());
  EXPECT_FALSE(edit.help.has_value());

  // Same text and hot letter share one entry; the empty string is id 2.
  const DialogTemplate& t = resource.templates()[1];
  EXPECT_EQ(t.controls[1].helpId, t.controls[2].helpId);
  EXPECT_EQ(resource.templates()[0].controls[0].textId, t.controls[1].textId);
  EXPECT_EQ(t.controls[3].textId, EMPTY_STRING_ID);
  EXPECT_EQ(t.controls[4].textId, 0);
  EXPECT_EQ(resource.stringSlots(), result.stringCount + 1);
}

TEST(ResourceCompiler, AcceptsTheLimits) {
  // A title of 20 characters, a static text filling its area, a button label filling its box;
  // numbers with a leading zero are decimal.
  const std::string source =
      "dialog 1000 01 01 80 23 flags 0x00 title \"12345678901234567890\"\n"
      "  text   10 0 0 9 3 \"" + std::string(20, 'a') + "\"\n"
      "  button  1 1 19 6 21 \" abc\"\n"
      "  edit    2 8 08 19 10\n"
      "end\n";
  const auto result = compileDialogSources({{"limits.dlg", source}});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().format();
  DialogResource resource;
  ASSERT_EQ(loadDialogResource(result.block, resource), OK);
  EXPECT_EQ(resource.templates()[0].controls[2].y1, 8);
}

struct BadSource {
  const char* what;
  const char* body;       // dialog 1000 1 1 41 11 is opened before it and closed after it
  int line;               // expected line of the first message
  const char* message;    // expected part of it
};

const BadSource BAD[] = {
    {"unknown statement", "  label 1 2 2 9 4 \"x\"\n", 2, "unknown statement 'label'"},
    {"unterminated string", "  text 1 2 2 9 4 \"abc\n", 2, "unterminated string"},
    {"coordinate not a number", "  text 1 2 two 9 4\n", 2, "y1 must be a number"},
    {"negative coordinate", "  text 1 2 -1 9 4\n", 2, "y1 must be a number"},
    {"control id out of range", "  text 300 2 2 9 4\n", 2, "control id 300 is outside"},
    {"duplicate control id", "  text 1 2 0 9 2 \"a\"\n  text 1 2 3 9 5 \"b\"\n", 3,
     "already used at line 2"},
    {"static text over the frame", "  text 1 2 0 39 2 \"a\"\n", 2, "runs over the dialog frame"},
    {"button over the frame", "  button 1 35 2 40 4 \" Ok\"\n", 2, "runs over the dialog frame"},
    {"button below the frame", "  button 1 2 8 8 10 \" Ok\"\n", 2, "runs over the dialog frame"},
    {"text longer than its area", "  text 1 2 0 5 2 \"abcdefgh\"\n", 2, "the area holds 4"},
    {"label wider than its button", "  button 1 2 2 6 4 \" Annuler\"\n", 2, "the button shows 3"},
    {"button two lines high", "  button 1 2 2 9 5 \" Ok\"\n", 2, "one line high"},
    {"label without a leading blank", "  button 1 2 2 9 4 \"Ok\"\n", 2, "begins with a blank"},
    {"hot letter on a blank", "  button 1 2 2 9 4 \"& Ok\"\n", 2, "the hot letter is a blank"},
    {"two hot markers", "  button 1 2 2 9 4 \" &O&k\"\n", 2, "more than one hot-letter"},
    {"hot marker outside a button", "  text 1 2 0 9 2 \"&abc\"\n", 2, "only button labels"},
    {"hot letter used twice", "  button 1 2 2 9 4 \" &Ok\"\n  button 2 12 2 19 4 \" &oui\"\n", 3,
     "hot letter 'o' is already used at line 2"},
    {"overlapping controls", "  text 1 2 0 20 2 \"abc\"\n  text 2 10 0 30 2 \"def\"\n", 3,
     "overlaps control 1 (line 2)"},
    {"text without code page 437 form", "  text 1 2 0 20 2 \"5 €\"\n", 2, "U+20AC"},
    {"invalid UTF-8", "  text 1 2 0 20 2 \"\xC3\"\n", 2, "invalid UTF-8"},
    {"control character", "  text 1 2 0 20 2 \"a\tb\"\n", 2, "control character"},
    {"help too long", "  button 1 2 2 9 4 \" Ok\" help \"" "0123456789012345678901234567890123456789"
                      "01234567890123456789\"\n",
     2, "more than the help line shows"},
    {"edit field without interior", "  edit 12 2 2 3 4\n", 2, "needs an interior"},
    {"filler with text", "  filler 0 0 0 0 0 \"x\"\n", 2, "has no text"},
    {"junk after a control", "  text 1 2 0 20 2 \"a\" junk\n", 2, "unexpected 'junk'"},
    {"nested dialog", "dialog 1001 1 1 10 5 flags 0\n", 2, "has no 'end'"},
};

TEST(ResourceCompiler, RefusesFaultsWithFileAndLine) {
  for (const BadSource& bad : BAD) {
    const std::string source =
        std::string("dialog 1000 1 1 41 11 flags 0x2222\n") + bad.body + "end\n";
    const auto result = compileDialogSources({{"bad.dlg", source}});
    ASSERT_FALSE(result.errors.empty()) << bad.what;
    EXPECT_TRUE(result.block.empty()) << bad.what;
    const auto& first = result.errors.front();
    EXPECT_EQ(first.file, "bad.dlg") << bad.what;
    EXPECT_EQ(first.line, bad.line) << bad.what << ": " << first.format();
    EXPECT_NE(first.message.find(bad.message), std::string::npos)
        << bad.what << ": " << first.format();
  }
}

TEST(ResourceCompiler, RefusesFaultyDialogLines) {
  struct Case {
    const char* what;
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"id below 1000", "dialog 999 1 1 10 5 flags 0\nend\n", "dialog id 999 is outside"},
      {"no flags", "dialog 1000 1 1 10 5\nend\n", "has no 'flags'"},
      {"frame past column 80", "dialog 1000 1 1 81 5 flags 0\nend\n", "right column 81"},
      {"frame on the hint line", "dialog 1000 1 20 40 24 flags 0\nend\n", "row 24"},
      {"empty frame", "dialog 1000 10 5 10 9 flags 0\nend\n", "x1 < x2"},
      {"title too long", "dialog 1000 1 1 60 5 flags 0 title \"123456789012345678901\"\nend\n",
       "more than 20"},
      {"missing end", "dialog 1000 1 1 10 5 flags 0\n", "has no 'end'"},
      {"end without dialog", "end\n", "'end' without 'dialog'"},
      {"control outside a dialog", "text 1 1 1 5 3 \"a\"\n", "control outside a dialog"},
  };
  for (const Case& c : cases) {
    const auto result = compileDialogSources({{"d.dlg", c.source}});
    ASSERT_FALSE(result.errors.empty()) << c.what;
    EXPECT_NE(result.errors.front().message.find(c.message), std::string::npos)
        << c.what << ": " << result.errors.front().format();
  }
}

TEST(ResourceCompiler, DialogIdsAreUniqueAcrossFiles) {
  const auto result = compileDialogSources({{"one.dlg", "dialog 1000 1 1 10 5 flags 0\nend\n"},
                                            {"two.dlg", "\ndialog 1000 1 1 10 5 flags 0\nend\n"}});
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].format(),
            "two.dlg:2: error: dialog 1000 already defined at one.dlg:1");
}

}  // namespace
}  // namespace tv
