/*
 * Draws charts dot by dot on the current device, either straight into video memory or into an
 * off-screen bitmap kept until it is printed, exported or handed over. Lines, rectangles and text
 * all come down to plot, which knows how each device lays out its dots. device_ steers opening,
 * plotting and closing alike, so it has to stay the same from openGraphics to closeGraphics. At
 * most one bitmap is held at a time, and its size stays booked in memory_ until it is released.
 */
#include "graphics/graphics.h"

#include <cstdlib>

#include "graphics/bitmap_printer.h"
#include "graphics/font8x8.h"
#include "graphics/pcx.h"
#include "messages/error_codes.h"
#include "platform/dos_files.h"
#include "print/text_printer.h"

namespace tv {

namespace {

constexpr std::array<std::uint8_t, 12> HERCULES_GRAPHICS_CRTC = {
    0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr std::array<std::uint8_t, 12> HERCULES_TEXT_CRTC = {
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

// The register number goes to the index port before its value goes to the data port; the position
// in the table is the register number.
void writeHercules(VideoCard& video, const std::array<std::uint8_t, 12>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    video.outByte(PORT_HERCULES_CRTC_INDEX, static_cast<std::uint8_t>(i));
    video.outByte(PORT_HERCULES_CRTC_DATA, values[i]);
  }
}

int step(int from, int to) { return to > from ? 1 : (to < from ? -1 : 0); }

}  // namespace

std::optional<GraphicsDevice> screenDevice(VideoAdapter adapter) {
  switch (adapter) {
    case VideoAdapter::ADAPTER_MONO:
    case VideoAdapter::ADAPTER_NONE: return std::nullopt;
    default: return static_cast<GraphicsDevice>(adapter);
  }
}

// Relies on the screen devices having consecutive codes; one added outside 3 to 8 would not be
// recognised.
bool isScreenDevice(GraphicsDevice device) {
  const auto code = static_cast<int>(device);
  return code >= 3 && code <= 8;
}

bool isPrinterDevice(GraphicsDevice device) {
  return device == GraphicsDevice::DEVICE_PRINT_LARGE ||
         device == GraphicsDevice::DEVICE_PRINT_SMALL;
}

DrawingArea drawingArea(GraphicsDevice device) {
  switch (device) {
    case GraphicsDevice::DEVICE_PRINT_LARGE: return {640, 450};
    case GraphicsDevice::DEVICE_PRINT_SMALL: return {450, 360};
    case GraphicsDevice::ADAPTER_CGA: return {640, 200};
    case GraphicsDevice::ADAPTER_EGA_MONO:
    case GraphicsDevice::ADAPTER_EGA: return {640, 350};
    case GraphicsDevice::ADAPTER_VGA_MONO:
    case GraphicsDevice::ADAPTER_VGA: return {640, 480};
    case GraphicsDevice::ADAPTER_HERCULES: return {720, 348};
    case GraphicsDevice::DEVICE_PCX: return {640, 311};
  }
  // A code with no case gives a 0 x 0 area, so maxX and maxY become -1.
  return {};
}

// Gives a bitmap still held back to memory_, which therefore must outlive this object.
Graphics::~Graphics() { freeBitmaps(); }

void Graphics::initGraphics(VideoAdapter adapter, const BuiltInSettings& settings) {
  freeBitmaps();
  adapter_ = adapter;
  device_ = static_cast<GraphicsDevice>(adapter);
  state_ = DrawingState{};
  if (adapter == VideoAdapter::ADAPTER_EGA || adapter == VideoAdapter::ADAPTER_EGA_MONO)
    state_.drawColour = 15;
  // A setting above 2 matches no PrinterType and falls back to the IBM printer.
  printerType_ = settings.printerType <= 2 ? static_cast<PrinterType>(settings.printerType)
                                           : PrinterType::PRINTER_IBM;
  palette_ = settings.egaPalette;
  graphicsScreenActive_ = false;
}

void Graphics::selectScreen() { device_ = static_cast<GraphicsDevice>(adapter_); }

// The bytes are given back while the optionals still tell what is held; resetting first would lose
// the booking. A second call finds both empty and does nothing.
void Graphics::freeBitmaps() {
  if (band_) memory_.give(BAND_BITMAP_BYTES);
  if (hp_) memory_.give(HP_BITMAP_BYTES);
  band_.reset();
  hp_.reset();
}

ErrorCode Graphics::openGraphics() {
  // A bitmap that nobody consumed (an export that failed before writing) is dropped first.
  freeBitmaps();
  // Books the bitmap only after the free memory was checked, so a refusal leaves nothing to undo.
  // The full 81 bands are allocated even when lastBand is 45.
  auto allocateBands = [&](int lastBand) -> ErrorCode {
    if (memory_.maxAvail() < BAND_BITMAP_BYTES) return ERR_NO_MEMORY;
    band_.emplace();
    band_->lastBand = lastBand;
    memory_.take(BAND_BITMAP_BYTES);
    return OK;
  };
  switch (device_) {
    case GraphicsDevice::DEVICE_PRINT_LARGE:
    case GraphicsDevice::DEVICE_PRINT_SMALL: {
      const int lastBand =
          device_ == GraphicsDevice::DEVICE_PRINT_LARGE ? LAST_BAND_LARGE : LAST_BAND_SMALL;
      if (printerType_ != PrinterType::PRINTER_HP_LASER) return allocateBands(lastBand);
      if (memory_.maxAvail() < HP_BITMAP_BYTES) return ERR_NO_MEMORY;
      hp_.emplace();
      hp_->lastBand = lastBand;
      memory_.take(HP_BITMAP_BYTES);
      return OK;
    }
    // The PCX export uses bands whatever the printer type, even with an HP laser selected.
    case GraphicsDevice::DEVICE_PCX: return allocateBands(LAST_BAND_LARGE);
    case GraphicsDevice::ADAPTER_CGA: video_.setMode(VIDEO_MODE_CGA_HIGH); break;
    case GraphicsDevice::ADAPTER_EGA_MONO: video_.setMode(VIDEO_MODE_EGA_MONO); break;
    case GraphicsDevice::ADAPTER_EGA: video_.setMode(VIDEO_MODE_EGA); break;
    case GraphicsDevice::ADAPTER_VGA_MONO:
    case GraphicsDevice::ADAPTER_VGA: video_.setMode(VIDEO_MODE_VGA); break;
    case GraphicsDevice::ADAPTER_HERCULES: {
      video_.outByte(PORT_HERCULES_CONFIG, 3);
      for (std::uint16_t off = 0; off < 0x8000; ++off) video_.writeByte(SEGMENT_MONO, off, 0);
      // The picture is off (bit 3 clear) while the CRTC registers change, and 0x0A turns it on in
      // graphics mode.
      video_.outByte(PORT_HERCULES_MODE, 0x02);
      writeHercules(video_, HERCULES_GRAPHICS_CRTC);
      video_.outByte(PORT_HERCULES_MODE, 0x0A);
      break;
    }
    default: return OK;
  }
  // Setting a BIOS mode loads the default palette, so the program's own colours must follow
  // setMode.
  if (device_ == GraphicsDevice::ADAPTER_EGA_MONO || device_ == GraphicsDevice::ADAPTER_EGA ||
      device_ == GraphicsDevice::ADAPTER_VGA_MONO || device_ == GraphicsDevice::ADAPTER_VGA) {
    for (std::size_t i = 0; i < palette_.size(); ++i)
      video_.setPaletteRegister(static_cast<std::uint8_t>(i), palette_[i]);
  }
  // Reached by screen devices alone; the bitmap devices have returned above.
  graphicsScreenActive_ = true;
  return OK;
}

void Graphics::closeGraphics(TextPrinter* printer, PrintDialogs* dialogs) {
  graphicsScreenActive_ = false;
  switch (device_) {
    case GraphicsDevice::DEVICE_PRINT_LARGE:
    case GraphicsDevice::DEVICE_PRINT_SMALL:
      if (printer && dialogs) printBitmap(*printer, *dialogs);
      else freeBitmaps();
      break;
    case GraphicsDevice::ADAPTER_CGA:
    case GraphicsDevice::ADAPTER_EGA_MONO:
    case GraphicsDevice::ADAPTER_EGA:
    case GraphicsDevice::ADAPTER_VGA_MONO:
    case GraphicsDevice::ADAPTER_VGA: video_.setMode(VIDEO_MODE_TEXT); break;
    case GraphicsDevice::ADAPTER_HERCULES:
      video_.outByte(PORT_HERCULES_CONFIG, 3);
      video_.outByte(PORT_HERCULES_MODE, 0x20);
      writeHercules(video_, HERCULES_TEXT_CRTC);
      video_.outByte(PORT_HERCULES_MODE, 0x28);
      break;
    default: break;
  }
}

// Goes by the bitmap held, not by the current device. With none held it returns before endJob;
// after a cancelled print it still frees the bitmap and ends the job.
void Graphics::printBitmap(TextPrinter& printer, PrintDialogs& dialogs) {
  if (band_) printBandBitmap(printer, dialogs, *band_, printerType_);
  else if (hp_) printHpBitmap(printer, dialogs, *hp_);
  else return;
  freeBitmaps();
  printer.endJob();
}

std::optional<BandBitmap> Graphics::takeBandBitmap() {
  if (!band_) return std::nullopt;
  std::optional<BandBitmap> taken = std::move(band_);
  // A moved-from optional still counts as holding a value. Without this reset freeBitmaps would
  // give the same bytes back a second time.
  band_.reset();
  memory_.give(BAND_BITMAP_BYTES);
  return taken;
}

// The first error stops the writing, but the file is still closed and the bitmap freed.
ErrorCode Graphics::exportPcx(DosFileSystem& files, Cp437View path) {
  if (!band_) return OK;
  ErrorCode result = OK;
  DosHandle handle{};
  if (ErrorCode e = files.create(path, handle)) {
    freeBitmaps();
    return e;
  }
  auto write = [&](const std::vector<std::uint8_t>& bytes) -> ErrorCode {
    std::size_t done = 0;
    if (ErrorCode e = files.write(handle, bytes.data(), bytes.size(), done)) return e;
    // DOS reports a full disk as a short count without an error, so the count has to be compared.
    return done == bytes.size() ? OK : DOS_DISK_FULL;
  };
  result = write(pcxHeader());
  if (result == OK && memory_.maxAvail() < PCX_WORK_BUFFER_BYTES) result = ERR_NO_MEMORY;
  std::vector<std::uint8_t> encoded;
  // Enough for the worst line: 80 single bytes of 0xC0 or more take two bytes each, 160 in all.
  encoded.reserve(PCX_WORK_BUFFER_BYTES);
  for (int r = 0; r < PCX_HEIGHT && result == OK; ++r) {
    const auto line = pcxLineBytes(*band_, r);
    encoded.clear();
    encodePcxLine(std::span<const std::uint8_t>(line.data(), PCX_LINE_BYTES), encoded);
    result = write(encoded);
  }
  const ErrorCode closed = files.close(handle);
  // An error from closing must not hide an earlier one.
  if (result == OK) result = closed;
  freeBitmaps();
  return result;
}

void Graphics::plot(int x, int y) {
  switch (device_) {
    case GraphicsDevice::ADAPTER_CGA: {
      if (x < 0 || y < 0 || x >= 640 || y >= 200) return;
      // Odd rows lie 8192 bytes after the even ones. Dot (10, 3) is at 1 * 80 + 1 + 8192 = 8273,
      // mask 0x80 >> 2 = 0x20.
      const auto off = static_cast<std::uint16_t>((y >> 1) * 80 + (x >> 3) + (y & 1) * 8192);
      video_.writeByte(SEGMENT_CGA, off,
                       static_cast<std::uint8_t>(video_.readByte(SEGMENT_CGA, off) |
                                                 (0x80 >> (x & 7))));
      return;
    }
    case GraphicsDevice::ADAPTER_HERCULES: {
      if (x < 0 || y < 0 || x >= 720 || y >= 348) return;
      // Four interleaved banks of 90-byte rows: dot (10, 5) is at 1 + 1 * 90 + 1 * 8192 = 8283,
      // mask 0x20.
      const auto off = static_cast<std::uint16_t>((x >> 3) + (y >> 2) * 90 + (y & 3) * 8192);
      video_.writeByte(SEGMENT_MONO, off,
                       static_cast<std::uint8_t>(video_.readByte(SEGMENT_MONO, off) |
                                                 (0x80 >> (x & 7))));
      return;
    }
    case GraphicsDevice::ADAPTER_EGA_MONO:
    case GraphicsDevice::ADAPTER_EGA:
    case GraphicsDevice::ADAPTER_VGA_MONO:
    case GraphicsDevice::ADAPTER_VGA: {
      const DrawingArea area = drawingArea(device_);
      if (x < 0 || y < 0 || x >= area.width || y >= area.height) return;
      // Register number in the low byte, value in the high byte: write mode 2, in which the byte
      // written is a colour, then the bit mask that picks the dot. For x = 10 the second word is
      // 0x2008.
      video_.outWord(PORT_GRAPHICS_CONTROLLER, 0x0205);
      video_.outWord(PORT_GRAPHICS_CONTROLLER,
                     static_cast<std::uint16_t>(((0x80 >> (x & 7)) << 8) | 8));
      // The read that follows looks idle but fills the card's latches, from which the seven dots
      // outside the mask are written back unchanged.
      const auto off = static_cast<std::uint16_t>(y * 80 + x / 8);
      (void)video_.readByte(SEGMENT_EGA, off);
      video_.writeByte(SEGMENT_EGA, off, 0);
      video_.writeByte(SEGMENT_EGA, off, state_.drawColour);
      // Puts the controller back to write mode 0 with a full bit mask, so that later writes to
      // video memory work normally.
      for (std::uint16_t word : {0x0005, 0xFF08, 0x0003, 0x0000, 0x0001})
        video_.outWord(PORT_GRAPHICS_CONTROLLER, word);
      video_.outWord(PORT_SEQUENCER, 0x0F02);
      return;
    }
    case GraphicsDevice::DEVICE_PRINT_LARGE:
    case GraphicsDevice::DEVICE_PRINT_SMALL:
    case GraphicsDevice::DEVICE_PCX: break;
    default: return;
  }
  if (hp_ && device_ != GraphicsDevice::DEVICE_PCX) {
    // The large chart is turned a quarter turn: dot (10, 20) goes to column 20 of row 639 - 10 =
    // 629.
    if (device_ == GraphicsDevice::DEVICE_PRINT_LARGE) {
      const int turned = maxX() - x;
      x = y;
      y = turned;
    }
    if (x >= 0 && y >= 0 && x < HP_ROW_DOTS && y < HP_ROW_COUNT) hp_->setDot(x, y);
    return;
  }
  if (!band_) return;
  int column, row;
  if (device_ == GraphicsDevice::DEVICE_PRINT_SMALL) {
    column = x + BAND_MARGIN;
    row = y;
  } else {
    column = y + BAND_MARGIN;
    // Turned as well, with x running up the paper. With lastBand 80 the origin goes to column 15,
    // row 81 * 8 - 1 = 647, the lowest dot of the last band.
    row = (band_->lastBand + 1) * 8 - 1 - x;
  }
  // Columns 15 to 464 hold the 450 dots across. A negative row needs its own test, since -1 / 8 is
  // 0 and would pass as band 0.
  if (column < BAND_MARGIN || column > BAND_LAST_COLUMN || row < 0 || row / 8 > band_->lastBand)
    return;
  band_->setDot(column, row);
}

// Steps along the longer axis and moves on the other when the error passes the length. From (0, 0)
// to (4, 2) it starts with error 2 and plots (0, 0), (1, 0), (2, 1) and (3, 1). Equal lengths take
// the second branch, and a stroke of no length plots nothing.
void Graphics::stroke(int a, int b, int c, int d) {
  const int dx = std::abs(c - a), dy = std::abs(d - b);
  const int sx = step(a, c), sy = step(b, d);
  auto dot = [&] {
    // Both coordinates count, so a dotted horizontal line on an even y shows no dots at all.
    if (!state_.dotted || ((a & 1) && (b & 1))) plot(a, b);
  };
  if (dy < dx) {
    int error = dx / 2;
    while (a != c) {
      dot();
      error += dy;
      a += sx;
      if (error > dx) {
        error -= dx;
        b += sy;
      }
    }
  } else {
    int error = dy / 2;
    while (b != d) {
      dot();
      error += dx;
      b += sy;
      if (error > dy) {
        error -= dy;
        a += sx;
      }
    }
  }
}

void Graphics::drawLine(int x1, int y1, int x2, int y2) {
  // The same comparison as in stroke, so that the parallel strokes are shifted across the line and
  // not along it.
  const bool mostlyHorizontal = std::abs(y2 - y1) < std::abs(x2 - x1);
  int o = 0;
  for (int i = 0; i < state_.lineWidth; ++i) {
    if (mostlyHorizontal) stroke(x1, y1 + o, x2, y2 + o);
    else stroke(x1 + o, y1, x2 + o, y2);
    // From 0 this gives -1, 1, -2, 2, so a width of 3 covers offsets -1 to 1, and an even width
    // has its extra stroke on the negative side.
    o = o >= 0 ? -o - 1 : -o;
  }
}

// Runs round in one direction because a line leaves out its end point: the next side starts there
// and fills the corner.
void Graphics::drawRectangle(int x1, int y1, int x2, int y2) {
  drawLine(x1, y1, x2, y1);
  drawLine(x2, y1, x2, y2);
  drawLine(x2, y2, x1, y2);
  drawLine(x1, y2, x1, y1);
}

void Graphics::drawChar(int x, int y, std::uint8_t c) {
  // The PC read past its 128 ROM glyphs into whatever followed; upper codes draw nothing.
  if (c >= FONT_GLYPHS) return;
  const Glyph8x8& glyph = chartFont()[c];
  const int s = state_.textScale;
  for (int i = 1; i <= 8; ++i)
    for (int n = 7; n >= 0; --n) {
      if (!((glyph[i - 1] >> n) & 1)) continue;
      // Bit 7 lands at x + s and bit 0 at x + 8 * s. At scale 2 and x = 100 the glyph covers 102
      // to 117.
      const int bx = x + s * (8 - n), by = y + s * (i - 1);
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) plot(bx + dx, by + dy);
    }
}

void Graphics::drawText(int x, int y, Cp437View text) {
  const int w = textWidth(text);
  if (text.empty()) return;
  const int s = state_.textScale;
  // ALIGN_TOP and ALIGN_LEFT need no shift. Five characters at scale 2 are 80 dots wide, so
  // centred on x = 320 they start at 280.
  if (state_.textVAlign == ALIGN_BOTTOM) y -= 8 * s;
  else if (state_.textVAlign == ALIGN_MIDDLE) y -= 4 * s;
  if (state_.textHAlign == ALIGN_CENTRE) x -= w / 2;
  else if (state_.textHAlign == ALIGN_RIGHT) x -= w;
  // A code that draws nothing still takes up its cell, which keeps the text as wide as textWidth
  // says.
  for (std::size_t i = 0; i < text.size(); ++i)
    drawChar(x + s * 8 * static_cast<int>(i), y, byteAt(text, i));
}

}  // namespace tv
