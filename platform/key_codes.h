#pragma once
// PC key codes, as the keyboard service gives them: the code page 437 character of an ordinary
// key, or 128 + scan code for an extended key (the BIOS's 0 followed by the scan code).
// Accented letters share the upper half with the extended keys; the program makes no
// difference between them.
//
// Files that include curses must include this first: curses defines macros of these names.
#include <cstdint>

namespace tv {

using KeyCode = std::uint8_t;

inline constexpr KeyCode KEY_NONE = 0;
inline constexpr KeyCode KEY_BACKSPACE = 8;
inline constexpr KeyCode KEY_TAB = 9;
inline constexpr KeyCode KEY_ENTER = 13;
inline constexpr KeyCode KEY_CTRL_Q = 17;
inline constexpr KeyCode KEY_ESC = 27;
inline constexpr KeyCode KEY_SPACE = 32;

inline constexpr KeyCode KEY_SHIFT_TAB = 0x80 | 0x0F;
inline constexpr KeyCode KEY_F1 = 0x80 | 0x3B;  // F1 .. F10 are consecutive
inline constexpr KeyCode KEY_F2 = KEY_F1 + 1;
inline constexpr KeyCode KEY_F3 = KEY_F1 + 2;
inline constexpr KeyCode KEY_F4 = KEY_F1 + 3;
inline constexpr KeyCode KEY_F5 = KEY_F1 + 4;
inline constexpr KeyCode KEY_F6 = KEY_F1 + 5;
inline constexpr KeyCode KEY_F7 = KEY_F1 + 6;
inline constexpr KeyCode KEY_F8 = KEY_F1 + 7;
inline constexpr KeyCode KEY_F9 = KEY_F1 + 8;
inline constexpr KeyCode KEY_F10 = KEY_F1 + 9;
inline constexpr KeyCode KEY_F11 = 0x80 | 0x85;  // the enhanced keyboard's, not after F10
inline constexpr KeyCode KEY_F12 = 0x80 | 0x86;
inline constexpr KeyCode KEY_SHIFT_F1 = 0x80 | 0x54;  // each modified F1 .. F10 run is consecutive
inline constexpr KeyCode KEY_CTRL_F1 = 0x80 | 0x5E;
inline constexpr KeyCode KEY_ALT_F1 = 0x80 | 0x68;
inline constexpr KeyCode KEY_HOME = 0x80 | 0x47;
inline constexpr KeyCode KEY_UP = 0x80 | 0x48;
inline constexpr KeyCode KEY_PGUP = 0x80 | 0x49;
inline constexpr KeyCode KEY_LEFT = 0x80 | 0x4B;
inline constexpr KeyCode KEY_RIGHT = 0x80 | 0x4D;
inline constexpr KeyCode KEY_END = 0x80 | 0x4F;
inline constexpr KeyCode KEY_DOWN = 0x80 | 0x50;
inline constexpr KeyCode KEY_PGDN = 0x80 | 0x51;
inline constexpr KeyCode KEY_INS = 0x80 | 0x52;
inline constexpr KeyCode KEY_DEL = 0x80 | 0x53;
inline constexpr KeyCode KEY_CTRL_LEFT = 0x80 | 0x73;
inline constexpr KeyCode KEY_CTRL_RIGHT = 0x80 | 0x74;
inline constexpr KeyCode KEY_CTRL_END = 0x80 | 0x75;
inline constexpr KeyCode KEY_CTRL_PGDN = 0x80 | 0x76;
inline constexpr KeyCode KEY_CTRL_HOME = 0x80 | 0x77;
inline constexpr KeyCode KEY_CTRL_PGUP = 0x80 | 0x84;

static_assert(KEY_SHIFT_TAB == 143 && KEY_F1 == 187 && KEY_F10 == 196 && KEY_HOME == 199 &&
              KEY_UP == 200 && KEY_PGUP == 201 && KEY_LEFT == 203 && KEY_RIGHT == 205 &&
              KEY_END == 207 && KEY_DOWN == 208 && KEY_PGDN == 209 && KEY_DEL == 211);

}  // namespace tv
