// Where a torvu-cli command's text goes: one board's sink, handed to every command that talks
// to a board, to its user interface and to its JSON events. On one board it is standard output
// and standard error; while several boards run at once (a station, several_boards.cpp) each
// board's worker has a sink of its own, whose lines carry the board's port.
#pragma once

#include <cstdio>
#include <string>

namespace torvu {

class StationBoard;

struct BoardSink {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // The board's port when several run at once, or empty; every JSON event names it.
  std::string board;
  // The board's place in the station when several run at once (its part and parts done for
  // the summary, the rounds of autoprogram --parts/--repeat, its Workbench), or nothing.
  StationBoard* station = nullptr;
};

}  // namespace torvu
