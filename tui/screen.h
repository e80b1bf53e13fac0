#pragma once
// The program's view of the 80 x 25 text screen, the keyboard and the mouse driver. Rows 1-23
// belong to the windows (window_stack.h), row 24 to the key hints, row 25 to the help text of
// the focused item. Every write goes through writeAt, which clips rows 1-22 against the clip
// rectangle that a window's paint routine sets to the piece it must redraw.
//
// Attributes are 16-bit words: low byte the foreground 0-15 (above 15: blinking, colour & 15),
// high byte the background 0-7. They become the PC attribute byte only in the cells.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace tv {

// Left column, top row, right column, bottom row, all inclusive and 1-based.
struct ScreenRect {
  std::uint8_t x1 = 1;
  std::uint8_t y1 = 1;
  std::uint8_t x2 = 80;
  std::uint8_t y2 = 40;
  bool operator==(const ScreenRect&) const = default;
};
// Its bottom lies below the screen so that clipping against it removes nothing.
inline constexpr ScreenRect FULL_SCREEN{1, 1, 80, 40};

// Indices into ScreenAttributes.
inline constexpr std::size_t ATTR_NORMAL = 0;          // fills, hint line, static texts
inline constexpr std::size_t ATTR_ITEM = 1;            // menu items, button labels
inline constexpr std::size_t ATTR_SELECTED = 2;        // selection bar, focused button
inline constexpr std::size_t ATTR_LIST = 3;            // unselected list lines
inline constexpr std::size_t ATTR_HOT_LETTER = 4;      // hot letter of an item or button
inline constexpr std::size_t ATTR_FRAME_INACTIVE = 5;  // frame of an inactive window
inline constexpr std::size_t ATTR_STATUS = 6;          // help text on row 25
inline constexpr std::size_t ATTR_FRAME_ACTIVE = 7;    // frame of the active window
inline constexpr std::size_t ATTRIBUTE_COUNT = 8;

using ScreenAttributes = std::array<std::uint16_t, ATTRIBUTE_COUNT>;
inline constexpr ScreenAttributes COLOUR_ATTRIBUTES{0x010E, 0x010E, 0x0700, 0x010E,
                                                    0x010F, 0x0107, 0x010F, 0x010F};
inline constexpr ScreenAttributes MONO_ATTRIBUTES{0x0007, 0x0007, 0x0700, 0x0007,
                                                  0x000F, 0x0007, 0x000F, 0x000F};

// The PC attribute byte of an attribute word.
std::uint8_t attributeByte(std::uint16_t attr);

// Top-left, bottom-left, top-right, bottom-right, horizontal, vertical.
struct FrameSet {
  std::uint8_t topLeft;
  std::uint8_t bottomLeft;
  std::uint8_t topRight;
  std::uint8_t bottomRight;
  std::uint8_t horizontal;
  std::uint8_t vertical;
};
inline constexpr FrameSet DOUBLE_FRAME{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};  // windows
inline constexpr FrameSet SINGLE_FRAME{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};  // control boxes

// Key-hint line texts (row 24). 1-7 are keyboard hints, 8-12 busy messages that blink and
// carry the extra text of setHintExtra.
inline constexpr int KEY_HINT_COUNT = 13;
inline constexpr int HINT_NONE = 0;
inline constexpr int HINT_SUBMENU = 1;
inline constexpr int HINT_DIALOG_OPTIONS = 2;
inline constexpr int HINT_DIALOG_LIST_OPTIONS = 3;
inline constexpr int HINT_DIALOG_ESC = 4;
inline constexpr int HINT_MENU = 5;
inline constexpr int HINT_DIALOG_EXIT = 6;
inline constexpr int HINT_DIALOG_LIST = 7;
inline constexpr int HINT_READING_FILE = 8;
inline constexpr int HINT_WAIT = 9;
inline constexpr int HINT_CONNECTING = 10;
inline constexpr int HINT_DIALLING = 11;
inline constexpr int HINT_RECEIVING = 12;
// The text of a key hint ("" for an index outside the table).
Cp437View keyHintText(int index);

inline constexpr std::uint16_t DEFAULT_DOUBLE_CLICK_TICKS = 7;

// Everything the screen reads once at start-up.
struct ScreenConfig {
  std::uint8_t adapterSetting = ADAPTER_SETTING_DETECT;
  ScreenAttributes attributes = COLOUR_ATTRIBUTES;
  std::uint16_t doubleClickTicks = DEFAULT_DOUBLE_CLICK_TICKS;
  std::optional<Cp437String> videoVariable;  // the environment's VIDEO, when set
  std::vector<Cp437String> parameters;       // command-line parameters ("/M" anywhere)
  VideoHardware hardware;
  bool mouseVectorSet = true;  // interrupt 33h points somewhere
};

// The start-up reading of the built-in settings and the command line; the caller passes the
// environment's VIDEO (main reads it through the platform) and the hardware's answers.
ScreenConfig screenConfigFrom(const BuiltInSettings& settings, const CommandLine& commandLine,
                              std::optional<Cp437String> videoVariable,
                              VideoHardware hardware = {});

// Mouse driver coordinates: virtual pixels, column = x / 8 + 1, row = y / 8 + 1.
struct MousePosition {
  int x = 0;
  int y = 0;
};

class Screen {
 public:
  Screen(TextScreen& text, Keyboard& keyboard, Mouse& mouse, Speaker& speaker, Clock& clock,
         ScreenConfig config);
  Screen(const Host& host, ScreenConfig config)
      : Screen(host.screen, host.keyboard, host.mouse, host.speaker, host.clock, std::move(config)) {}

  // Start-up, after mouseInit: adapter, attributes, cleared screen, cursor hidden.
  void initScreen();
  // At exit: resets the mouse, clears the screen in the saved attribute, shows the cursor.
  void restoreScreen();
  // Step 7 of start-up alone, for the graphics driver on leaving a graphics screen: the
  // background, a cleared screen, no cursor, the pointer shown. The owner then repaints.
  void prepareScreen();

  VideoAdapter adapter() const { return adapter_; }
  const ScreenAttributes& attributes() const { return attributes_; }
  std::uint16_t attr(std::size_t index) const { return attributes_[index]; }
  TextScreen& text() { return text_; }

  // Text output. Note writeAt's order: row before column.
  void writeAt(Cp437View text, int row, int col, std::uint16_t attr);
  void fillRect(int x1, int y1, int x2, int y2, std::uint16_t attr);
  void drawFrame(int x1, int y1, int x2, int y2, std::uint16_t frameAttr, std::uint16_t titleAttr,
                 const FrameSet& frameSet, Cp437View title);
  // The form menus and dialogs use: pointer hidden, one attribute for frame and title.
  void drawFrameHidden(int x1, int y1, int x2, int y2, std::uint16_t attr,
                       const FrameSet& frameSet, Cp437View title);
  void setClip(const ScreenRect& rect) { clip_ = rect; }
  const ScreenRect& clip() const { return clip_; }
  // The attribute of the last write, as the BIOS text attribute.
  std::uint16_t textAttr() const { return textAttr_; }

  // Row 25: the text and " confirmer avec : ◄┘" / the text alone; null blanks the line.
  // Nothing is redrawn when text is the very string (same object) shown last.
  void showHelp(const Cp437String* text);
  void showHelpPlain(const Cp437String* text);
  // Row 24: a key hint; 8 and above blink and carry the extra text (at most 20 characters).
  void showHint(int index);
  void setHintExtra(Cp437View text);
  const Cp437String& hintExtra() const { return hintExtra_; }
  // A whole row's cells, and putting them back unclipped: what a dialog found on the hint
  // line goes back when it closes, since showHint keeps nothing to restore from.
  std::vector<Cell> saveRow(int row) const;
  void restoreRow(int row, const std::vector<Cell>& cells);

  void hideCursor();
  void showCursor();
  // Where the (shown) cursor stands: 1-based column and row.
  void setCursor(int column, int row) { text_.setCursor(column, row); }
  void beep();

  // Keyboard: never waits, 0 when no key is waiting. A pushed-back key comes first.
  KeyCode getKey();
  void pushBackKey(KeyCode code) { pushedBack_ = code; }
  // Drops the keys waiting at the keyboard (a pushed-back key stays).
  void flushKeys();
  // The keyboard's polls answer within this many milliseconds (0: at once) for a while: for
  // loops that go on working between polls.
  void wakeWithin(std::uint32_t milliseconds) { keyboard_.wakeWithin(milliseconds); }

  std::uint16_t biosTicks() { return clock_.biosTicks(); }
  Clock& clock() { return clock_; }

  // Mouse. Without a mouse every operation does nothing and every query answers false.
  void mouseInit();
  void mouseShow();
  void mouseHide();
  void mouseReset();
  int mousePresent() const { return mousePresent_; }  // number of buttons, 0 = no mouse
  MousePosition mousePosition();
  bool mouseAnyButton();
  // Button 0 left, 1 right. A left double click is one left press followed by one right press.
  bool mousePressed(int button, MousePosition& position);

 private:
  void writeHelp(const Cp437String* text, bool withSuffix);

  TextScreen& text_;
  Keyboard& keyboard_;
  Mouse& mouse_;
  Speaker& speaker_;
  Clock& clock_;
  ScreenConfig config_;

  VideoAdapter adapter_ = VideoAdapter::ADAPTER_VGA;
  ScreenAttributes attributes_ = COLOUR_ATTRIBUTES;
  ScreenRect clip_ = FULL_SCREEN;
  std::uint16_t textAttr_ = 0x0007;
  std::uint16_t savedTextAttr_ = 0x0007;
  KeyCode pushedBack_ = KEY_NONE;
  const Cp437String* helpShown_ = nullptr;  // compared by identity, never read
  Cp437String hintExtra_;

  int mousePresent_ = 0;
  std::uint16_t lastLeftPress_ = 0;
  bool hadLeftPress_ = false;
  bool doubleClickPending_ = false;
};

}  // namespace tv
