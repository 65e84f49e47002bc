// Long transfers run on a worker thread behind the progress display. CProgressDlg owns the
// worker, the progress arithmetic and the cancel flags; each operation class supplies Run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "app/progress_host.h"
#include "link/transfer.h"

namespace torvu {

class MemoryImage;
class BoardConnection;
class SerialLink;
class UserInterface;
struct DeviceRecord;

class CProgressDlg : public ProgressRunner, public TransferProgress {
 public:
  explicit CProgressDlg(UserInterface& ui) : m_ui(ui) {}
  ~CProgressDlg() override;
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  // Shows the progress display until the worker has ended; the worker's result, or
  // ResultNoWorker when it could not start.
  int DoModal();

  // TransferProgress, called by Run on the worker.
  void BeginProgress(int totalSteps, const std::string& caption, const std::string& action) override;
  void StepProgress(int step) override;
  bool cancelRequested() const override { return m_cancelRequested.load(std::memory_order_relaxed); }

  // ProgressRunner, called by the front end that hosts the run.
  bool StartWorker() override;
  bool done() const override { return m_done.load(std::memory_order_acquire); }
  int FinishWorker() override;
  void RequestCancel() override;
  bool cancellable() const override { return true; }

  bool userCancelled() const { return m_userCancelled.load(std::memory_order_relaxed); }

 protected:
  virtual int Run() = 0;

  UserInterface& m_ui;
  int m_lastPercent = 0;
  int m_totalSteps = 0;
  std::string m_percentText;
  std::thread m_thread;
  int m_result = ResultOk;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancelRequested{false};
  std::atomic<bool> m_userCancelled{false};
};

// What the memory operations share: the link, the image and the delays to keep.
struct TransferSetup {
  SerialLink& link;
  const DeviceRecord& device;  // the part the connection put into programming mode
  MemoryImage& image;
  bool isFlash = true;
  DelayOverrides delays;
  BoardDelays boardDelays;
  int* firstMismatch = nullptr;  // where a verify keeps its first difference
  std::span<const uint8_t> held;  // program: what the part holds, its pages equal to the image skipped
};

class QX1TransferBase : public CProgressDlg {
 public:
  QX1TransferBase(UserInterface& ui, const TransferSetup& setup) : CProgressDlg(ui), m_setup(setup) {}

 protected:
  TransferJob MakeJob(uint8_t blockCommand, int limit, bool* allEqual);
  TransferSetup m_setup;
};

class QX1ProgramData : public QX1TransferBase {
 public:
  QX1ProgramData(UserInterface& ui, const TransferSetup& setup, int limit)
      : QX1TransferBase(ui, setup), m_limit(limit) {}

 protected:
  int Run() override;

 private:
  int m_limit;
};

class QX1ReadData : public QX1TransferBase {
 public:
  using QX1TransferBase::QX1TransferBase;

 protected:
  int Run() override;
};

class QX1VerifyData : public QX1TransferBase {
 public:
  QX1VerifyData(UserInterface& ui, const TransferSetup& setup, int limit)
      : QX1TransferBase(ui, setup), m_limit(limit) {}
  bool allEqual() const { return m_allEqual; }

 protected:
  int Run() override;

 private:
  int m_limit;
  bool m_allEqual = true;
};

class QX1BlankCheck : public QX1TransferBase {
 public:
  using QX1TransferBase::QX1TransferBase;

 protected:
  int Run() override;
};

// The erase of an AT45 DataFlash, block by block.
class QX1ChipErase45 : public CProgressDlg {
 public:
  // `totalBytes` the part's flashSize, `pageSize` its pageSize, `addressShift` its page-address
  // shift code (its pageAddressShift).
  QX1ChipErase45(UserInterface& ui, SerialLink& link, int totalBytes, int pageSize, int addressShift)
      : CProgressDlg(ui),
        m_link(link),
        m_totalBytes(totalBytes),
        m_pageSize(pageSize),
        m_addressShift(addressShift) {}

 protected:
  int Run() override;

 private:
  SerialLink& m_link;
  int m_totalBytes;
  int m_pageSize;
  int m_addressShift;
};

// The firmware update of the board: sends the image the program carries to the board's
// loader, 3072 steps of four bytes. It cannot be cancelled, so its host shows no Cancel.
class QX1SelfProgram : public CProgressDlg {
 public:
  QX1SelfProgram(UserInterface& ui, SerialLink& link, BoardConnection& connection)
      : CProgressDlg(ui), m_link(link), m_connection(connection) {}
  bool cancellable() const override { return false; }

  bool m_normalSpeed = true;

 protected:
  int Run() override;

 private:
  SerialLink& m_link;
  BoardConnection& m_connection;
};

}  // namespace torvu
