/*
 * Runs a live session with the service: bytes from the line go to the videotex window, while typed
 * keys are translated, put into the store's command block and sent. recordMinitelCommand connects
 * the line and opens the two dialogs, record runs the loop, and storeRecordedCommand offers a file
 * only when record returns true. The command stays in the store's block throughout, and the file
 * is written from there.
 */
#include "reception/commands/recording_commands.h"

#include "reception/command_recording.h"
#include "reception/line_devices.h"
#include "reception/commands/videotex_window.h"
#include "tui/list_box.h"

namespace tv {

using namespace tv::literals;

namespace {

constexpr int BUTTON_YES = 1;
// The key list of dialog 1100: columns x1 + 1 to x1 + 17, rows y1 + 3 to y2.
constexpr int KEY_LIST_WIDTH = 17;
constexpr int KEY_LIST_TOP = 3;
// Received bytes decoded between two keyboard polls at most, so typing stays responsive
// under a long page.
constexpr int BYTES_PER_POLL = 64;
// The loop sleeps in the keyboard poll; the line's bytes wake it too, this is only a bound.
constexpr std::uint32_t POLL_MS = 50;
constexpr int KEY_HINT_ROW = 24;

}  // namespace

bool LineControlRecordingLine::establishConnection() { return control_.establishConnection(); }

void LineControlRecordingLine::hangUpLine() { control_.hangUpLine(); }

void LineControlRecordingLine::sendString(Cp437View text) { tv::sendString(control_.line(), text); }

bool LineControlRecordingLine::readByte(std::uint8_t& byte) {
  SerialDriver& driver = control_.line().driver;
  return driver.readByte(driver.currentPort(), byte);
}

RecordingCommands::RecordingCommands(const CommandContext& context, StockStore& store, RecordingLine& line)
    : context_(context), store_(store), line_(line) {}

void RecordingCommands::recordMinitelCommand() {
  // The mark goes into the block before the line is tried, so it stays there even when no
  // connection is made.
  store_.commandBlock()[RECORDED_COMMAND_MARK_OFFSET] = RECORDED_COMMAND_MARK;
  if (!line_.establishConnection()) return;
  DialogEngine& dialogs = context_.dialogs;
  Dialog legend, keys;
  dialogs.buildDialog(DIALOG_RECORDING_LEGEND, legend);
  dialogs.openDialog(legend);
  dialogs.buildDialog(DIALOG_RECORDING_KEYS, keys);
  // record takes the current dialog as the frame of its key list, so the keys dialog has to be the
  // last one opened.
  dialogs.openDialog(keys);
  bool store = record();
  if (store) storeRecordedCommand();
  dialogs.closeAndFreeDialog(keys);
  dialogs.closeAndFreeDialog(legend);
  context_.listItems.clearListItems();
}

bool RecordingCommands::record() {
  Screen& screen = context_.screen;
  DialogEngine& dialogs = context_.dialogs;
  ListItems& items = context_.listItems;
  items.clearListItems();
  const Dialog* keys = dialogs.currentDialog();
  ListBox list;
  if (keys != nullptr)
    initList(list, keys->x1 + 1, keys->y1 + KEY_LIST_TOP, keys->x1 + KEY_LIST_WIDTH, keys->y2, items.items());
  drawList(screen, list);
  screen.fillRect(1, KEY_HINT_ROW, SCREEN_COLUMNS, KEY_HINT_ROW, screen.attr(ATTR_NORMAL));

  VideotexScreen videotex;
  VideotexWindow window(screen, context_.windows, videotex);
  window.openVideotexWindow();
  CommandRecording recording(store_.commandBlock());
  bool store = false;
  for (;;) {
    std::uint8_t byte = 0;
    int taken = 0;
    while (taken < BYTES_PER_POLL && line_.readByte(byte)) {
      window.showVideotexByte(byte);
      ++taken;
    }
    // More may be waiting in the ring: look at the keyboard without sleeping.
    screen.wakeWithin(taken == BYTES_PER_POLL ? 0 : POLL_MS);
    KeyCode key = screen.getKey();
    // Zero means that the poll ended without a key, and the loop goes back to the line.
    if (key == 0) continue;
    RecordedKey typed = translateRecordingKey(key);
    bool full = false;
    for (int i = 0; i < typed.size && !full; ++i) {
      // A byte is sent only after the recording has taken it; a refusal stops the key at that byte
      // and ends the session.
      if (!recording.append(typed.bytes[static_cast<std::size_t>(i)])) {
        full = true;
        break;
      }
      line_.sendString(Cp437String(1, static_cast<char>(typed.bytes[static_cast<std::size_t>(i)])));
    }
    if (full) {
      line_.hangUpLine();
      dialogs.messageBox(DIALOG_TOO_MANY_KEYS);
      break;
    }
    if (items.addListItem(recordedKeyLine(typed))) listAppended(screen, list);
    // An ending key closes the session in either case; only a successful finish makes the command
    // storable.
    if (typed.ends) {
      line_.hangUpLine();
      if (recording.finish())
        store = true;
      else
        dialogs.messageBox(DIALOG_TOO_MANY_KEYS);
      break;
    }
  }
  window.closeVideotexWindow();
  return store;
}

void RecordingCommands::storeRecordedCommand() {
  DialogEngine& dialogs = context_.dialogs;
  for (;;) {
    // A cancelled or empty name comes back to this question, so the way out without a file is an
    // answer other than Yes.
    if (dialogs.messageBox(DIALOG_STORE_COMMAND) != BUTTON_YES) return;
    Cp437String name;
    if (!context_.selector.askSaveName(name, "MTL"_cp) || name.empty()) continue;
    // The name has to be in the block before the write, since the block is what goes into the
    // file.
    setCommandName(store_.commandBlock(), shortName(name));
    context_.errors.reportIfError(store_.writeCommandFile(store_.commandBlock(), name));
    return;
  }
}

}  // namespace tv
