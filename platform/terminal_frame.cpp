#include "platform/terminal_frame.h"

#include <chafa.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

// Everything that encodes a picture for the terminal is libchafa's: this file only chooses
// what to ask of it and turns the picture into the RGBA buffer it takes.
namespace tv {

namespace {

// The variables chafa's terminal database looks at.
constexpr const char* TERMINAL_VARIABLES[] = {
    "TERM",          "TERM_PROGRAM",    "TERM_PROGRAM_VERSION", "COLORTERM",
    "KITTY_WINDOW_ID", "WEZTERM_EXECUTABLE", "VTE_VERSION",     "MLTERM",
    "KONSOLE_VERSION", "ALACRITTY_WINDOW_ID", "TMUX",          "WT_SESSION",
    "LC_TERMINAL",   "XTERM_VERSION",   "KITTY_PID",            "GHOSTTY_RESOURCES_DIR"};

class Environment {
 public:
  explicit Environment(const EnvironmentLookup& lookup) {
    for (const char* name : TERMINAL_VARIABLES)
      if (auto value = lookup(name)) entries_.push_back(std::string(name) + "=" + *value);
    finish();
  }
  explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) { finish(); }
  gchar** envp() { return pointers_.data(); }

 private:
  void finish() {
    for (auto& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
  }
  std::vector<std::string> entries_;
  std::vector<gchar*> pointers_;
};

ChafaTermInfo* detectTermInfo(Environment& environment) {
  return chafa_term_db_detect(chafa_term_db_get_default(), environment.envp());
}

// A terminal description that has the sequences of the output asked for, whatever the real
// terminal is (the setting may force one).
ChafaTermInfo* termInfoFor(GraphicsOutput output) {
  std::vector<std::string> env;
  switch (output) {
    case GraphicsOutput::SIXEL: env = {"TERM=mlterm"}; break;
    case GraphicsOutput::KITTY: env = {"TERM=xterm-kitty", "KITTY_WINDOW_ID=1"}; break;
    default: env = {"TERM=xterm-256color", "COLORTERM=truecolor"}; break;
  }
  Environment e(std::move(env));
  return detectTermInfo(e);
}

std::string lower(std::string_view word) {
  std::string s(word);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// DA1 answers list attributes after "?", separated by ";"; 4 is sixel graphics.
bool deviceAttributesHaveSixel(std::string_view attributes) {
  std::size_t i = 0;
  while (i < attributes.size()) {
    std::size_t j = attributes.find(';', i);
    if (j == std::string_view::npos) j = attributes.size();
    std::string_view item = attributes.substr(i, j - i);
    while (!item.empty() && !std::isdigit(static_cast<unsigned char>(item.back())))
      item.remove_suffix(1);
    if (item == "4") return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

std::optional<GraphicsOutput> parseGraphicsOutput(std::string_view word) {
  const std::string w = lower(word);
  if (w == "auto") return GraphicsOutput::AUTO;
  if (w == "sixel") return GraphicsOutput::SIXEL;
  if (w == "kitty") return GraphicsOutput::KITTY;
  if (w == "symbols") return GraphicsOutput::SYMBOLS;
  return std::nullopt;
}

GraphicsOutput detectGraphicsOutput(const EnvironmentLookup& environment,
                                    std::string_view deviceAttributes) {
  Environment env(environment);
  ChafaTermInfo* info = detectTermInfo(env);
  GraphicsOutput result = GraphicsOutput::SYMBOLS;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    result = GraphicsOutput::KITTY;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    result = GraphicsOutput::SIXEL;
  chafa_term_info_unref(info);
  // Through tmux or screen, images would need a passthrough the terminal may refuse.
  if (environment("TMUX")) result = GraphicsOutput::SYMBOLS;
  if (result == GraphicsOutput::SYMBOLS && deviceAttributesHaveSixel(deviceAttributes))
    result = GraphicsOutput::SIXEL;
  return result;
}

GraphicsOutput chooseGraphicsOutput(GraphicsOutput setting, const EnvironmentLookup& environment,
                                    std::string_view deviceAttributes) {
  return setting == GraphicsOutput::AUTO ? detectGraphicsOutput(environment, deviceAttributes)
                                         : setting;
}

std::string buildTerminalFrame(const VideoPicture& picture, GraphicsOutput output,
                               const FrameGeometry& geometry) {
  if (picture.empty() || geometry.columns <= 0 || geometry.rows <= 0) return {};
  if (output == GraphicsOutput::AUTO) output = GraphicsOutput::SYMBOLS;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * picture.height * 4);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const Rgb c = picture.palette[picture.pixels[i] & 0x0F];
    rgba[i * 4] = c.r;
    rgba[i * 4 + 1] = c.g;
    rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = 0xFF;
  }

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, geometry.columns, geometry.rows);
  chafa_canvas_config_set_cell_geometry(config, std::max(1, geometry.cellWidth),
                                        std::max(1, geometry.cellHeight));
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_work_factor(config, 1.0f);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  ChafaSymbolMap* symbols = nullptr;
  switch (output) {
    case GraphicsOutput::SIXEL:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_256);
      break;
    case GraphicsOutput::KITTY:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      break;
    default:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      symbols = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(
          symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
      chafa_canvas_config_set_symbol_map(config, symbols);
      chafa_canvas_config_set_work_factor(config, 0.2f);
      break;
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), picture.width,
                               picture.height, picture.width * 4);
  ChafaTermInfo* info = termInfoFor(output);
  GString* printed = chafa_canvas_print(canvas, info);

  std::string frame = "\x1b[H";
  const std::string_view body(printed->str, printed->len);
  if (output == GraphicsOutput::SYMBOLS) {
    // Each cell row placed by itself: a line feed in raw mode would not return the carriage.
    std::size_t start = 0;
    int row = 1;
    while (start <= body.size()) {
      std::size_t end = body.find('\n', start);
      if (end == std::string_view::npos) end = body.size();
      frame += "\x1b[" + std::to_string(row++) + ";1H";
      frame.append(body.substr(start, end - start));
      if (end == body.size()) break;
      start = end + 1;
    }
    frame += "\x1b[0m";
  } else {
    frame.append(body);
  }
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  if (symbols) chafa_symbol_map_unref(symbols);
  return frame;
}

}  // namespace tv
