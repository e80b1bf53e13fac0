#pragma once
// The drawing driver every chart goes through. The caller selects a device, opens it, asks
// for its drawing area (maxX, maxY), draws in device coordinates (x to the right, y down,
// origin top-left) and closes it:
//
//   screen devices (the adapter)   a BIOS graphics mode on the VideoCard; every dot is written
//                                  into video memory the way the PC's plot wrote it; closing
//                                  sets text mode 3 again and the caller repaints its windows
//   DEVICE_PRINT_LARGE / _SMALL    an off-screen printer bitmap (bands for IBM/Epson, raster
//                                  rows for the HP laser); closing prints it and frees it
//   DEVICE_PCX                     the band bitmap, left open for exportPcx, which frees it
//
// Whether the user's terminal shows the graphics mode is the display's business: it follows
// the VideoCard's mode (Terminal::attachVideo), so a command only opens, draws, waits for its
// key and closes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/error_code.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace tv {

class DosFileSystem;
class TextPrinter;
class PrintDialogs;

enum class GraphicsDevice : std::uint8_t {
  DEVICE_PRINT_LARGE = 0,  // printer, full page, chart turned a quarter turn: 640 x 450
  DEVICE_PRINT_SMALL = 1,  // printer, half page, upright: 450 x 360
  ADAPTER_CGA = 3,         // BIOS mode 6: 640 x 200
  ADAPTER_EGA_MONO = 4,    // BIOS mode 0Fh: 640 x 350
  ADAPTER_EGA = 5,         // BIOS mode 10h: 640 x 350
  ADAPTER_VGA_MONO = 6,    // BIOS mode 12h: 640 x 480
  ADAPTER_VGA = 7,         // BIOS mode 12h: 640 x 480
  ADAPTER_HERCULES = 8,    // Hercules graphics page 0: 720 x 348
  DEVICE_PCX = 10,         // PCX bitmap: 640 x 311
};

enum class PrinterType : std::uint8_t {
  PRINTER_IBM = 0,
  PRINTER_EPSON = 1,
  PRINTER_HP_LASER = 2,
};

// The screen device of an adapter (the same code); nothing for the adapters that cannot
// draw (ADAPTER_MONO, ADAPTER_NONE), which the chart commands refuse with ERR_NO_GRAPHICS.
std::optional<GraphicsDevice> screenDevice(VideoAdapter adapter);
bool isScreenDevice(GraphicsDevice device);
bool isPrinterDevice(GraphicsDevice device);

struct DrawingArea {
  int width = 0;
  int height = 0;
};
// The drawing area of a device (maxX = width - 1, maxY = height - 1); 0 x 0 for a code that
// is no device.
DrawingArea drawingArea(GraphicsDevice device);

// Band bitmap (dot-matrix printers and PCX): 81 bands of 480 columns. Band b, byte c holds
// eight vertical dots of column c, bit 7 the top one: dot row r is bit 7 - (r mod 8) of band
// r div 8. Columns 0-14 are a left margin.
inline constexpr int BAND_COUNT = 81;
inline constexpr int BAND_COLUMNS = 480;
inline constexpr int BAND_MARGIN = 15;
inline constexpr int BAND_LAST_COLUMN = 464;
inline constexpr std::size_t BAND_BITMAP_BYTES = BAND_COUNT * BAND_COLUMNS;  // 38880
inline constexpr int LAST_BAND_LARGE = 80;
inline constexpr int LAST_BAND_SMALL = 45;

struct BandBitmap {
  int lastBand = LAST_BAND_LARGE;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(BAND_BITMAP_BYTES, 0);

  std::uint8_t byte(int band, int column) const {
    return bytes[static_cast<std::size_t>(band) * BAND_COLUMNS + column];
  }
  bool dot(int column, int row) const { return (byte(row / 8, column) >> (7 - row % 8)) & 1; }
  void setDot(int column, int row) {
    bytes[static_cast<std::size_t>(row / 8) * BAND_COLUMNS + column] |=
        static_cast<std::uint8_t>(0x80 >> (row % 8));
  }
};

// HP laser bitmap: 641 rows of 60 bytes; row y, byte x div 8, bit 7 - (x mod 8) is dot (x, y).
inline constexpr int HP_ROW_COUNT = 641;
inline constexpr int HP_ROW_BYTES = 60;
inline constexpr int HP_ROW_DOTS = 480;
inline constexpr std::size_t HP_BITMAP_BYTES = HP_ROW_COUNT * HP_ROW_BYTES;  // 38460

struct HpBitmap {
  int lastBand = LAST_BAND_LARGE;  // rows 0 ... lastBand * 8 are printed
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(HP_BITMAP_BYTES, 0);

  bool dot(int x, int y) const {
    return (bytes[static_cast<std::size_t>(y) * HP_ROW_BYTES + x / 8] >> (7 - x % 8)) & 1;
  }
  void setDot(int x, int y) {
    bytes[static_cast<std::size_t>(y) * HP_ROW_BYTES + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
};

// Text alignment (textHAlign, textVAlign).
inline constexpr std::uint8_t ALIGN_LEFT = 0;
inline constexpr std::uint8_t ALIGN_CENTRE = 1;
inline constexpr std::uint8_t ALIGN_RIGHT = 2;
inline constexpr std::uint8_t ALIGN_BOTTOM = 0;  // the text ends at y
inline constexpr std::uint8_t ALIGN_MIDDLE = 1;  // centred on y
inline constexpr std::uint8_t ALIGN_TOP = 2;     // the text starts at y

// The drawing state the caller sets before drawing; the values are the initial ones.
struct DrawingState {
  std::uint8_t textScale = 1;             // each font dot becomes a textScale x textScale block
  std::uint8_t textHAlign = ALIGN_LEFT;
  std::uint8_t textVAlign = ALIGN_TOP;
  std::int16_t lineWidth = 0;             // parallel strokes of a line; 0 draws nothing
  std::uint8_t drawColour = 1;            // EGA/VGA colour index (15 on an EGA)
  bool dotted = false;
};

class Graphics {
 public:
  Graphics(VideoCard& video, Memory& memory) : video_(video), memory_(memory) {}
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // At start-up: no bitmap, the drawing state to its initial values, device := the adapter,
  // printer type and EGA/VGA palette from the settings.
  void initGraphics(VideoAdapter adapter, const BuiltInSettings& settings);

  VideoAdapter adapter() const { return adapter_; }
  GraphicsDevice device() const { return device_; }
  void setDevice(GraphicsDevice device) { device_ = device; }
  // Back to the screen after a print or an export (no effect on an adapter that cannot draw,
  // where the device stays what it was).
  void selectScreen();
  PrinterType printerType() const { return printerType_; }
  void setPrinterType(PrinterType type) { printerType_ = type; }

  // Prepares the current device: the screen mode, or a cleared bitmap. ERR_NO_MEMORY (-10)
  // when the memory cannot hold the bitmap; drawing and printing then do nothing.
  ErrorCode openGraphics();
  // Finishes the current device: text mode again (the caller then repaints its windows), or
  // the printer bitmap printed through printer and dialogs and freed (printBitmap); nothing
  // for DEVICE_PCX. Printing needs both; without them a printer bitmap is only freed.
  void closeGraphics(TextPrinter* printer = nullptr, PrintDialogs* dialogs = nullptr);
  // Prints the current printer bitmap (dialog 1040 with its progress and " Annuler") and
  // frees it. A cancelled or refused print sends no closing sequence.
  void printBitmap(TextPrinter& printer, PrintDialogs& dialogs);
  // Writes the PCX bitmap to the DOS path and frees it. Nothing when no band
  // bitmap is held. Returns the first error (file, or ERR_NO_MEMORY for the encoder's buffer).
  ErrorCode exportPcx(DosFileSystem& files, Cp437View path);

  int maxX() const { return drawingArea(device_).width - 1; }
  int maxY() const { return drawingArea(device_).height - 1; }

  DrawingState& state() { return state_; }
  const DrawingState& state() const { return state_; }
  void setTextAlign(std::uint8_t horizontal, std::uint8_t vertical) {
    state_.textHAlign = horizontal;
    state_.textVAlign = vertical;
  }
  bool graphicsScreenActive() const { return graphicsScreenActive_; }

  // One dot in drawColour (screens) or black (bitmaps); dots outside the area are dropped.
  void plot(int x, int y);
  // lineWidth strokes, offsets 0, -1, +1, -2, +2 ...; Bresenham, the end point not plotted;
  // dotted: only dots whose two coordinates are odd.
  void drawLine(int x1, int y1, int x2, int y2);
  void drawRectangle(int x1, int y1, int x2, int y2);
  // The text with the 8 x 8 font at textScale, placed by the alignments; codes 128 and up
  // draw nothing.
  void drawText(int x, int y, Cp437View text);
  int textWidth(Cp437View text) const {
    return static_cast<int>(state_.textScale) * 8 * static_cast<int>(text.size());
  }

  // The bitmaps held now (none when absent or not of this device).
  const BandBitmap* bandBitmap() const { return band_ ? &*band_ : nullptr; }
  const HpBitmap* hpBitmap() const { return hp_ ? &*hp_ : nullptr; }
  // Hands the band bitmap over (the PCX writer of the command-line tool takes it this way).
  std::optional<BandBitmap> takeBandBitmap();
  VideoCard& video() { return video_; }
  const VideoCard& video() const { return video_; }

 private:
  void stroke(int a, int b, int c, int d);
  void drawChar(int x, int y, std::uint8_t c);
  void freeBitmaps();

  VideoCard& video_;
  Memory& memory_;
  VideoAdapter adapter_ = VideoAdapter::ADAPTER_VGA;
  GraphicsDevice device_ = GraphicsDevice::ADAPTER_VGA;
  PrinterType printerType_ = PrinterType::PRINTER_IBM;
  std::array<std::uint8_t, EGA_PALETTE_SIZE> palette_ = DELIVERED_EGA_PALETTE;
  DrawingState state_;
  bool graphicsScreenActive_ = false;
  std::optional<BandBitmap> band_;
  std::optional<HpBitmap> hp_;
};

}  // namespace tv
