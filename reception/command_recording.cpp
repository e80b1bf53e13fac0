#include "reception/command_recording.h"
#include "stockfile/minitel_keys.h"

#include <algorithm>

namespace tv {

using namespace tv::literals;

namespace {

constexpr std::size_t NAME_LENGTH = 20;
constexpr std::size_t KEY_COUNT_OFFSET = 22;
constexpr std::size_t KEYS_OFFSET = 24;

RecordedKey functionKey(char letter, bool ends = false) {
  RecordedKey k;
  k.bytes = {MINITEL_SEP, static_cast<std::uint8_t>(letter)};
  k.size = 2;
  k.ends = ends;
  return k;
}

}  // namespace

RecordedKey translateRecordingKey(KeyCode key) {
  switch (key) {
    case KEY_F1: return functionKey('D');
    case KEY_F2: return functionKey('F');
    case KEY_F3: return functionKey('E');
    case KEY_F4: return functionKey('B');
    case KEY_F5: return functionKey('H');
    case KEY_F6: return functionKey('C');
    case KEY_DEL: return functionKey('G');
    case KEY_ENTER: return functionKey('A');
    case KEY_ESC: return functionKey('I', true);
    default: {
      RecordedKey k;
      k.bytes = {key, 0};
      k.size = 1;
      return k;
    }
  }
}

Cp437String recordedKeyLine(const RecordedKey& key) {
  if (key.size == 2) return minitelFunctionKeyName(key.bytes[1]);
  return Cp437String(1, static_cast<char>(key.bytes[0]));
}

CommandRecording::CommandRecording(CommandBlock& block) : block_(block) {
  block_[0] = 0;
  block_[RECORDED_COMMAND_MARK_OFFSET] = RECORDED_COMMAND_MARK;
  block_[KEY_COUNT_OFFSET] = 0;
  block_[KEY_COUNT_OFFSET + 1] = 0;
}

int CommandRecording::keyCount() const { return block_[KEY_COUNT_OFFSET] | (block_[KEY_COUNT_OFFSET + 1] << 8); }

bool CommandRecording::append(std::uint8_t byte) {
  int count = keyCount();
  if (count >= MAX_COMMAND_KEYS) return false;
  block_[KEYS_OFFSET + static_cast<std::size_t>(count)] = byte;
  ++count;
  block_[KEY_COUNT_OFFSET] = static_cast<std::uint8_t>(count & 0xFF);
  block_[KEY_COUNT_OFFSET + 1] = static_cast<std::uint8_t>(count >> 8);
  return true;
}

bool CommandRecording::finish() {
  if (keyCount() > MAX_COMMAND_KEYS - 2) return false;
  append(MINITEL_SEP);
  append('I');
  return true;
}

void setCommandName(CommandBlock& block, Cp437View shortName) {
  std::size_t n = std::min(shortName.size(), NAME_LENGTH);
  block[0] = static_cast<std::uint8_t>(n);
  std::copy_n(shortName.begin(), n, block.begin() + 1);
}

}  // namespace tv
