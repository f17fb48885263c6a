// What the terminal can show: its colour depth from the environment and
// terminfo, and its pixel graphics and cell size from its answers to a
// query. Nothing here touches the tty, so every answer can be tried out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal/screen.h"

namespace host::term {

// `setting` is VORTELLE_COLOURS (0 when unset); `term` and `colorterm` the
// environment's TERM and COLORTERM; `rgb`, `colours` and `found` what
// terminfo says (the RGB or Tc capability, the number of colours, whether
// the terminal has an entry at all).
ColourMode ChooseColourMode(int setting, std::string_view term, std::string_view colorterm,
                            bool rgb, int colours, bool found);

enum class PixelProtocol : uint8_t { Blocks, Sixel, Kitty };

// Asked of the terminal: kitty's graphics query, the text area in pixels,
// and last the primary device attributes, which every terminal answers, so
// that their arrival ends the wait.
inline constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
inline constexpr std::string_view kSizeQuery = "\x1b[14t\x1b[c";
// The query for a terminal named by TERM and TMUX: a multiplexer (tmux,
// screen) is not asked kitty's query, which it would take for a title.
std::string PixelQuery(std::string_view term, bool in_tmux);
// How long a terminal may take to answer; a silent one costs only this.
inline constexpr int64_t kReplyTimeoutUs = 150000;

// The size of one cell in pixels, from the text area's size in pixels and
// in cells (TIOCGWINSZ or the answer to CSI 14 t). False, and *width and
// *height untouched, when the sizes tell none, or a cell no terminal has:
// a cell beyond kMostCellWidth x kMostCellHeight would only make pictures
// of a size no screen shows.
inline constexpr int kMostCellWidth = 128;
inline constexpr int kMostCellHeight = 256;
bool CellSize(int area_width, int area_height, int columns, int rows, int* width, int* height);

// Picks the answers to the query out of what the terminal sends. Bytes
// that are no part of an answer (keys typed meanwhile) are handed back so
// that none is lost.
class ReplyParser {
 public:
  void Feed(std::string_view bytes, std::string* other);
  // The time ran out: a sequence begun but not ended is handed back.
  void Finish(std::string* other);
  bool done() const { return done_; }  // the device attributes arrived
  bool sixel() const { return sixel_; }
  bool kitty() const { return kitty_; }
  int area_width() const { return area_width_; }  // text area in pixels, 0 unknown
  int area_height() const { return area_height_; }

 private:
  void Take(std::string_view sequence, std::string* other);

  std::string pending_;
  bool done_ = false;
  bool sixel_ = false;
  bool kitty_ = false;
  int area_width_ = 0;
  int area_height_ = 0;
};

}  // namespace host::term
