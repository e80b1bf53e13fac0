#pragma once
// The recording of a minitel command, without the screen: the PC keys the user types become
// Minitel keys (a function key is SEP and a letter), each appended to the command block while
// there is room for it, and the line of the key list that shows it. The loop that reads the
// keyboard and the line, and the dialogs, are in reception/commands/.
#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "stockfile/store.h"

namespace tv {

inline constexpr int MAX_COMMAND_KEYS = 2000;
inline constexpr std::uint8_t MINITEL_SEP = 0x13;
// The byte after the name in a recorded command; nothing reads it.
inline constexpr std::uint8_t RECORDED_COMMAND_MARK = 5;
inline constexpr std::size_t RECORDED_COMMAND_MARK_OFFSET = 21;

// What one PC key sends and records: one byte, or SEP and a letter. Esc (Connexion/Fin) ends
// the recording.
struct RecordedKey {
  std::array<std::uint8_t, 2> bytes{};
  int size = 0;
  bool ends = false;
};
RecordedKey translateRecordingKey(KeyCode key);

// The key list's line for a recorded key: the function key's name, or the character itself.
Cp437String recordedKeyLine(const RecordedKey& key);

// The name a stored command takes: the file's short name, cut to 20 characters.
void setCommandName(CommandBlock& block, Cp437View shortName);

// The command block being recorded: name empty, the mark byte, no keys.
class CommandRecording {
 public:
  explicit CommandRecording(CommandBlock& block);

  int keyCount() const;
  // Appends one byte; false (nothing appended) when the command already holds 2000.
  bool append(std::uint8_t byte);
  // After Esc: a command of more than 1998 bytes cannot take the closing Connexion/Fin and
  // is refused (false); otherwise 13h 49h is appended once more, so that every recorded
  // command ends with two Connexion/Fin keys.
  bool finish();

 private:
  CommandBlock& block_;
};

}  // namespace tv
