/*
 * Gives each thread its own output and error streams, board name and report. Out() and Err() fall
 * back to stdout and stderr until a ThreadStreams on that thread sets them. Its destructor
 * restores the values it saved, so these scopes nest.
 */
#include "cli/streams.h"

namespace torvu {

namespace {
thread_local std::FILE* t_out = nullptr;
thread_local std::FILE* t_err = nullptr;
thread_local const char* t_board = nullptr;
thread_local WorkerReport* t_report = nullptr;
}  // namespace

std::FILE* Out() { return t_out != nullptr ? t_out : stdout; }
std::FILE* Err() { return t_err != nullptr ? t_err : stderr; }
const char* ThreadBoard() { return t_board; }
WorkerReport* ThreadReport() { return t_report; }

ThreadStreams::ThreadStreams(std::FILE* out, std::FILE* err, const char* board, WorkerReport* report)
    : m_out(t_out), m_err(t_err), m_board(t_board), m_report(t_report) {
  t_out = out;
  t_err = err;
  t_board = board;
  t_report = report;
}

ThreadStreams::~ThreadStreams() {
  t_out = m_out;
  t_err = m_err;
  t_board = m_board;
  t_report = m_report;
}

}  // namespace torvu
