/*
 * Runs a long operation's Run on a worker thread. The front end starts it through RunModal, polls
 * done(), then collects the result with FinishWorker. Cancellation passes through atomic flags the
 * worker reads. The transfer classes build a TransferJob from their setup and hand it to the
 * chosen part's driver. The AT45 erase and the firmware upload call their own routines.
 */
#include "operations/operation_runner.h"

#include <system_error>

#include "app/messages.h"
#include "app/user_interface.h"
#include "images/memory_image.h"
#include "link/board_protocol.h"
#include "link/firmware_image.h"
#include "link/parts/at45.h"
#include "link/firmware_upload.h"
#include "operations/part_driver.h"
#include "app/message_ids.h"

namespace torvu {

CProgressDlg::~CProgressDlg() {
  // Joining here keeps the worker from outliving the members it writes.
  if (m_thread.joinable()) m_thread.join();
}

int CProgressDlg::DoModal() { return m_ui.RunModal(*this); }

bool CProgressDlg::StartWorker() {
  try {
    m_thread = std::thread([this] {
      m_result = Run();
      // The release store follows the write of m_result, so a host that sees done() through its
      // acquire load also sees the result.
      m_done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // A thread that cannot be created leaves ResultNoWorker as the result FinishWorker returns.
    m_result = ResultNoWorker;
    return false;
  }
  return true;
}

int CProgressDlg::FinishWorker() {
  if (m_thread.joinable()) m_thread.join();
  return m_result;
}

void CProgressDlg::RequestCancel() {
  // Sets both flags: the transfer polls cancelRequested, and callers read userCancelled after the
  // run ends.
  m_cancelRequested.store(true, std::memory_order_relaxed);
  m_userCancelled.store(true, std::memory_order_relaxed);
}

void CProgressDlg::BeginProgress(int totalSteps, const std::string& caption, const std::string& action) {
  m_totalSteps = totalSteps;
  m_lastPercent = 0;
  m_ui.ProgressBegin(caption, action);
}

void CProgressDlg::StepProgress(int step) {
  // With no total set, no percent is shown, and the division below never meets zero.
  if (m_totalSteps == 0) return;
  const int percent = step * 100 / m_totalSteps;
  // Example: 1000 steps; step 257 and step 259 both give 25, so only the first reaches the
  // display.
  if (percent == m_lastPercent) return;
  m_lastPercent = percent;
  std::string text = FormatMessage(msg::kPercentCompleted, percent);
  if (text != m_percentText) m_percentText = std::move(text);
  m_ui.ProgressPercent(percent, m_percentText);
}

TransferJob QX1TransferBase::MakeJob(uint8_t blockCommand, int limit, bool* allEqual) {
  return TransferJob{.link = m_setup.link,
                     .ui = m_ui,
                     .progress = *this,
                     .device = m_setup.device,
                     .data = m_setup.image.MutableData(),
                     .marks = m_setup.image.MutableMarks(),
                     .isFlash = m_setup.isFlash,
                     .blockCommand = blockCommand,
                     .limit = limit,
                     .allEqual = allEqual,
                     .firstMismatch = allEqual != nullptr ? m_setup.firstMismatch : nullptr,
                     .delays = m_setup.delays,
                     .boardDelays = m_setup.boardDelays,
                     .held = m_setup.held};
}

int QX1ProgramData::Run() {
  MemoryImage& image = m_setup.image;
  // The marks are reset before the question, so even a cancelled run leaves them Invalid.
  for (ImageMark& mark : image.MutableMarks()) mark = ImageMark::Invalid;
  if (image.length() > m_limit) {
    if (!AskOkCancel(m_ui, BoxOwner::ActiveDialog, FormatMessage(msg::kOnlyFirstBytesProcessed, m_limit, m_setup.isFlash ? "Flash" : "Eeprom"),
                     LookupMessage(msg::kProgrammerTitle), BoxIcon::Question, BoxAnswer::Ok)) {
      // A refusal here marks the run as the person's cancel without going through RequestCancel.
      m_userCancelled.store(true, std::memory_order_relaxed);
      return ResultCancelled;
    }
  }
  TransferJob job = MakeJob(m_setup.isFlash ? board::kWriteFlashBlock : board::kWriteEepromBlock, m_limit, nullptr);
  return DriverOf(m_setup.device).program(job);
}

int QX1ReadData::Run() {
  // A read covers the whole image, with no limit from the caller, and leaves the marks as they
  // are.
  TransferJob job = MakeJob(m_setup.isFlash ? board::kReadFlashBlock : board::kReadEepromBlock,
                            m_setup.image.length(), nullptr);
  return DriverOf(m_setup.device).read(job);
}

int QX1VerifyData::Run() {
  for (ImageMark& mark : m_setup.image.MutableMarks()) mark = ImageMark::Invalid;
  TransferJob job =
      MakeJob(m_setup.isFlash ? board::kReadFlashBlock : board::kReadEepromBlock, m_limit, &m_allEqual);
  return DriverOf(m_setup.device).verify(job);
}

int QX1BlankCheck::Run() {
  // A blank check always reads the flash over the part's full flashSize, whatever the image holds.
  TransferJob job = MakeJob(board::kReadFlashBlock, m_setup.device.flashSize, nullptr);
  return DriverOf(m_setup.device).blankCheck(job);
}

int QX1ChipErase45::Run() { return EraseAt45(m_link, *this, m_totalBytes, m_pageSize, m_addressShift); }
int QX1SelfProgram::Run() {
  // m_normalSpeed is public, so the caller sets it before DoModal; the worker reads it here.
  FirmwareUploadJob job{.link = m_link,
                        .connection = m_connection,
                        .ui = m_ui,
                        .progress = *this,
                        .image = FirmwareImage(),
                        .normalSpeed = m_normalSpeed};
  return UploadFirmware(job);
}

}  // namespace torvu
