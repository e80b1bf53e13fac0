#pragma once
// Builds the service's pages as the bytes a Minitel understands: cursor addressing,
// repetition, accents through SS2, mosaic, double width, colours. The far end's own
// encoder, written from the Minitel's side of the line.
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::sim {

class VideotexWriter {
 public:
  // Row 0 is the status row, rows 1..24 the page; columns 1..40.
  VideotexWriter& clearPage();
  VideotexWriter& at(int row, int column);
  VideotexWriter& home();
  // UTF-8 text; the accented letters and signs the Minitel has go out as SS2 sequences,
  // anything else it cannot show as a blank.
  VideotexWriter& text(std::string_view utf8);
  // c once, then repeated with REP: count copies in all.
  VideotexWriter& repeat(char c, int count);
  VideotexWriter& mosaic();
  VideotexWriter& textMode();
  VideotexWriter& doubleWidth();
  VideotexWriter& normalSize();
  VideotexWriter& foreground(int colour);  // 0..7
  VideotexWriter& background(int colour);
  VideotexWriter& clearToEndOfRow();
  VideotexWriter& cursorOn();
  VideotexWriter& cursorOff();
  VideotexWriter& raw(std::string_view bytes);

  const std::string& bytes() const { return bytes_; }

 private:
  void put(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  std::string bytes_;
};

}  // namespace tv::sim
