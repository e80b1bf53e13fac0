#include "tui/screen.h"

#include <algorithm>
#include <utility>

namespace tv {

using namespace tv::literals;

namespace {

constexpr int CLIPPED_ROWS_END = 23;  // rows below 23 are clipped, 23-25 never
constexpr int HINT_ROW = 24;
constexpr int HELP_ROW = 25;
constexpr std::size_t HELP_WIDTH = 79;  // column 80 of row 25 is never written
constexpr std::size_t HINT_EXTRA_LENGTH = 20;

bool isMonoAdapter(VideoAdapter adapter) {
  return adapter == VideoAdapter::ADAPTER_MONO || adapter == VideoAdapter::ADAPTER_HERCULES ||
         adapter == VideoAdapter::ADAPTER_EGA_MONO;
}

}  // namespace

std::uint8_t attributeByte(std::uint16_t attr) {
  const unsigned foreground = attr & 0xFFu;
  const unsigned background = (attr >> 8) & 0x07u;
  const unsigned blink = foreground > 15 ? 0x80u : 0u;
  return static_cast<std::uint8_t>(blink | (background << 4) | (foreground & 0x0Fu));
}

Cp437View keyHintText(int index) {
  static const std::array<Cp437String, KEY_HINT_COUNT> table{
      ""_cp,
      "Choisir avec ↑ ↓        Confirmer avec ◄┘                Revenir avec Echap(Esc)"_cp,
      "                    Choisir une option avec ← →          Revenir avec Echap(Esc)"_cp,
      "Sélection:↑↓PgUp PgDn Déb Fin│        Option : ← →       Revenir avec Echap(Esc)"_cp,
      "                                                         Revenir avec Echap(Esc)"_cp,
      "Choisir avec ↑ ↓        Confirmer avec ◄┘"_cp,
      "                                Sortir avec ◄┘           Revenir avec Echap(Esc)"_cp,
      "Sélection : ↑ ↓ PgUp PgDn Déb Fin                        Revenir avec Echap(Esc)"_cp,
      "Lecture du fichier en cours . . ."_cp,
      "Patientez . . ."_cp,
      "Connexion avec le serveur en cours, patientez . . ."_cp,
      "Numérotation en cours, patientez . . ."_cp,
      "Réception en cours, patientez . . ."_cp,
  };
  if (index < 0 || index >= KEY_HINT_COUNT) return {};
  return table[static_cast<std::size_t>(index)];
}

ScreenConfig screenConfigFrom(const BuiltInSettings& settings, const CommandLine& commandLine,
                              std::optional<Cp437String> videoVariable, VideoHardware hardware) {
  ScreenConfig config;
  config.adapterSetting = settings.displayAdapter;
  config.attributes = settings.screenAttributes;
  config.doubleClickTicks = settings.doubleClickTicks;
  config.videoVariable = std::move(videoVariable);
  config.parameters = commandLine.parameters();
  config.hardware = std::move(hardware);
  return config;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

Screen::Screen(TextScreen& text, Keyboard& keyboard, Mouse& mouse, Speaker& speaker, Clock& clock,
               ScreenConfig config)
    : text_(text),
      keyboard_(keyboard),
      mouse_(mouse),
      speaker_(speaker),
      clock_(clock),
      config_(std::move(config)) {}

void Screen::initScreen() {
  savedTextAttr_ = textAttr_;
  clip_ = FULL_SCREEN;
  pushedBack_ = KEY_NONE;
  adapter_ = chooseAdapter(config_.adapterSetting, config_.videoVariable, config_.hardware);
  attributes_ = config_.attributes;
  const bool monoSwitch =
      std::any_of(config_.parameters.begin(), config_.parameters.end(),
                  [](const Cp437String& parameter) { return parameter == "/M" || parameter == "/m"; });
  if (isMonoAdapter(adapter_) || monoSwitch) attributes_ = MONO_ATTRIBUTES;
  text_.setMonochrome(isMonoAdapter(adapter_));
  prepareScreen();
  helpShown_ = nullptr;
  hintExtra_.clear();
}

void Screen::prepareScreen() {
  // The whole of ATTR_NORMAL rather than its background alone: a blank looks the same, and
  // cleared cells then equal the ones windows leave behind when they close.
  textAttr_ = attributes_[ATTR_NORMAL];
  text_.clear(attributeByte(textAttr_));
  text_.setCursor(1, 1);
  // Row 25 is blank now: the help text shown last must be drawn again when asked for.
  helpShown_ = nullptr;
  hideCursor();
  mouseShow();
}

void Screen::restoreScreen() {
  mouseReset();
  textAttr_ = savedTextAttr_;
  text_.clear(attributeByte(textAttr_));
  text_.setCursor(1, 1);
  showCursor();
}

// ---------------------------------------------------------------------------------------------
// Text output

void Screen::writeAt(Cp437View text, int row, int col, std::uint16_t attr) {
  if (text.size() > 255) text = text.substr(0, 255);
  if (row < CLIPPED_ROWS_END) {
    const int length = static_cast<int>(text.size());
    if (row < clip_.y1 || row > clip_.y2) return;
    if (col + length < clip_.x1) return;
    if (col > clip_.x2) return;
    if (col < clip_.x1) {
      const int dropped = std::min(clip_.x1 - col, length);
      text = text.substr(static_cast<std::size_t>(dropped));
      col = clip_.x1;
    }
    if (col + static_cast<int>(text.size()) > clip_.x2 + 1)
      text = text.substr(0, static_cast<std::size_t>(clip_.x2 - col + 1));
  }
  textAttr_ = attr;
  const std::uint8_t cellAttr = attributeByte(attr);
  mouseHide();
  for (std::size_t i = 0; i < text.size(); ++i)
    text_.put(col + static_cast<int>(i), row, byteAt(text, i), cellAttr);
  text_.setCursor(std::clamp(col + static_cast<int>(text.size()), 1, SCREEN_COLUMNS),
                  std::clamp(row, 1, SCREEN_ROWS));
  mouseShow();
}

void Screen::fillRect(int x1, int y1, int x2, int y2, std::uint16_t attr) {
  if (x2 < x1 || y2 < y1) return;
  const Cp437String blanks(static_cast<std::size_t>(x2 - x1 + 1), ' ');
  mouseHide();
  for (int row = y1; row <= y2; ++row) writeAt(blanks, row, x1, attr);
  mouseShow();
}

void Screen::drawFrame(int x1, int y1, int x2, int y2, std::uint16_t frameAttr,
                       std::uint16_t titleAttr, const FrameSet& frameSet, Cp437View title) {
  const int width = x2 - x1 + 1;
  if (width < 2 || y2 < y1) return;
  const auto inner = static_cast<std::size_t>(width - 2);
  Cp437String line(inner + 2, static_cast<char>(frameSet.horizontal));
  line.front() = static_cast<char>(frameSet.topLeft);
  line.back() = static_cast<char>(frameSet.topRight);
  writeAt(line, y1, x1, frameAttr);
  const Cp437String vertical(1, static_cast<char>(frameSet.vertical));
  for (int row = y1 + 1; row < y2; ++row) {
    writeAt(vertical, row, x1, frameAttr);
    writeAt(vertical, row, x2, frameAttr);
  }
  if (y2 > y1) {
    line.front() = static_cast<char>(frameSet.bottomLeft);
    line.back() = static_cast<char>(frameSet.bottomRight);
    writeAt(line, y2, x1, frameAttr);
  }
  if (!title.empty()) {
    title = title.substr(0, inner);
    writeAt(title, y1, x1 + (width - static_cast<int>(title.size())) / 2, titleAttr);
  }
}

void Screen::drawFrameHidden(int x1, int y1, int x2, int y2, std::uint16_t attr,
                             const FrameSet& frameSet, Cp437View title) {
  mouseHide();
  drawFrame(x1, y1, x2, y2, attr, attr, frameSet, title);
  mouseShow();
}

void Screen::showHelp(const Cp437String* text) { writeHelp(text, true); }
void Screen::showHelpPlain(const Cp437String* text) { writeHelp(text, false); }

void Screen::writeHelp(const Cp437String* text, bool withSuffix) {
  if (text == helpShown_) return;
  Cp437String line;
  if (text != nullptr) {
    line = *text;
    if (withSuffix) line += " confirmer avec : ◄┘"_cp;
  }
  line.resize(HELP_WIDTH, ' ');
  writeAt(line, HELP_ROW, 1, attributes_[text != nullptr ? ATTR_STATUS : ATTR_NORMAL]);
  helpShown_ = text;
}

void Screen::showHint(int index) {
  if (index < 0 || index >= KEY_HINT_COUNT) return;
  std::uint16_t attr = attributes_[ATTR_NORMAL];
  Cp437String line(keyHintText(index));
  if (index >= HINT_READING_FILE) {
    attr = static_cast<std::uint16_t>(attr + 128);
    line += ' ';
    line += hintExtra_;
  } else {
    hintExtra_.clear();
  }
  // The rest of the row is cleared in the same attribute; nothing runs past column 80.
  line.resize(SCREEN_COLUMNS, ' ');
  writeAt(line, HINT_ROW, 1, attr);
}

void Screen::setHintExtra(Cp437View text) { hintExtra_ = Cp437String(text.substr(0, HINT_EXTRA_LENGTH)); }

std::vector<Cell> Screen::saveRow(int row) const {
  std::vector<Cell> cells;
  cells.reserve(SCREEN_COLUMNS);
  for (int column = 1; column <= SCREEN_COLUMNS; ++column) cells.push_back(text_.at(column, row));
  return cells;
}

void Screen::restoreRow(int row, const std::vector<Cell>& cells) {
  const std::size_t count = std::min(cells.size(), static_cast<std::size_t>(SCREEN_COLUMNS));
  for (std::size_t i = 0; i < count; ++i)
    text_.put(static_cast<int>(i) + 1, row, cells[i].ch, cells[i].attr);
}

void Screen::hideCursor() { text_.setCursorShape(CursorShape::HIDDEN); }

void Screen::showCursor() {
  // Lines 10-12 of a 14-line cell, or 6-7 of an 8-line one: an underline either way.
  text_.setCursorShape(CursorShape::UNDERLINE);
}

void Screen::beep() { speaker_.tone(800, 50); }

// ---------------------------------------------------------------------------------------------
// Keyboard

KeyCode Screen::getKey() {
  if (pushedBack_ != KEY_NONE) return std::exchange(pushedBack_, KEY_NONE);
  // The keyboard answers 0 itself when nothing waits, after its idle pause.
  return keyboard_.getKey();
}

void Screen::flushKeys() {
  while (keyboard_.keyWaiting()) {
    if (keyboard_.getKey() == KEY_NONE) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void Screen::mouseInit() {
  mousePresent_ = config_.mouseVectorSet ? std::max(0, mouse_.reset()) : 0;
  lastLeftPress_ = 0;
  hadLeftPress_ = false;
  doubleClickPending_ = false;
}

void Screen::mouseShow() {
  if (mousePresent_ != 0) mouse_.show();
}

void Screen::mouseHide() {
  if (mousePresent_ != 0) mouse_.hide();
}

void Screen::mouseReset() {
  if (mousePresent_ != 0) mouse_.reset();
}

MousePosition Screen::mousePosition() {
  if (mousePresent_ == 0) return {};
  const MouseStatus status = mouse_.status();
  return {status.x, status.y};
}

bool Screen::mouseAnyButton() { return mousePresent_ != 0 && mouse_.status().buttons != 0; }

bool Screen::mousePressed(int button, MousePosition& position) {
  if (button == 1 && doubleClickPending_) {
    doubleClickPending_ = false;
    return true;
  }
  if (mousePresent_ == 0) return false;
  const MousePressInfo info = mouse_.pressInfo(button);
  position = {info.x, info.y};
  if (button == 1 || info.count == 0) return info.count != 0;
  const std::uint16_t now = biosTicks();
  // The interval is taken modulo 2^16, so the hourly wrap of the low tick word neither makes
  // nor breaks a double click; the very first press is never the second of a pair.
  const auto interval = static_cast<std::uint16_t>(now - lastLeftPress_);
  const bool isDouble = (hadLeftPress_ && interval < config_.doubleClickTicks) || info.count >= 2;
  doubleClickPending_ = isDouble;
  lastLeftPress_ = now;
  hadLeftPress_ = true;
  return !isDouble;
}

}  // namespace tv
