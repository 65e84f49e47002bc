// Advanced > Update firmware version... against the virtual board's loader over a real
// pseudo-terminal: what the person is told, what reaches the loader, and the waits on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/messages.h"
#include "board_fixture.h"
#include "link/firmware_image.h"
#include "operations/firmware_update.h"
#include "sim/board_model.h"

namespace torvu::testing {
namespace {

class FirmwareUpdate : public BoardTest {
 protected:
  // A board that runs only its loader, as after switching on a board without firmware.
  static sim::BoardOptions LoaderOnly(std::initializer_list<const char*> faults = {}) {
    sim::BoardOptions options;
    options.noFirmware = true;
    std::string error;
    for (const char* fault : faults) EXPECT_TRUE(sim::ApplyFault(fault, options, error)) << error;
    return options;
  }

  std::vector<uint8_t> ReceivedImage() {
    return board->Inspect([](sim::BoardModel& m) { return m.uploadedImage(); });
  }

  // The host bytes of the upload, with the time the board took each: from the
  // StartFirmwareUpdate on.
  std::vector<std::pair<double, uint8_t>> UploadBytes() {
    std::vector<std::pair<double, uint8_t>> bytes;
    bool started = false;
    for (const TraceLine& line : Trace()) {
      if (!line.fromHost) continue;
      for (uint8_t b : line.bytes) {
        started = started || b == 0x5E;
        if (started) bytes.emplace_back(line.time, b);
      }
    }
    return bytes;
  }
};

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The board stamps a byte when it has read it, late by its own reaction time: on a busy
// machine a stamp now and then comes several milliseconds late, which lengthens the gap before
// it and shortens the one after. So the gaps between the first bytes of two chunks are judged
// by their median, which such pairs do not move, and over the whole image, where the reaction
// times cancel, the waits must add up in full.
void ExpectChunkWaits(const std::vector<std::pair<double, uint8_t>>& upload, double start, double every32nd,
                      double other) {
  constexpr double kLateStamp = 0.010;
  ASSERT_GE(upload.size(), 1 + kFirmwareImageSize);
  EXPECT_GE(upload[1].first - upload[0].first, start - kLateStamp) << "before StartFirmwareUpdate's answer";
  double total = 0;
  std::vector<double> gaps[2];
  for (std::size_t c = 0; c + 1 < kFirmwareChunkCount; ++c) {
    const bool thirtySecond = c % 32 == 31;
    total += thirtySecond ? every32nd : other;
    gaps[thirtySecond].push_back(upload[1 + 4 * (c + 1)].first - upload[1 + 4 * c].first);
  }
  EXPECT_GE(Median(gaps[0]), other) << "after chunks other than every 32nd";
  EXPECT_GE(Median(gaps[1]), every32nd) << "after every 32nd chunk";
  EXPECT_GE(upload[kFirmwareImageSize].first - upload[1].first, total);
}

std::vector<uint8_t> OurImage() {
  const auto image = FirmwareImage();
  return std::vector<uint8_t>(image.begin(), image.end());
}

TEST_F(FirmwareUpdate, TheVersionTagReadsAsThePersonSeesIt) {
  EXPECT_EQ(NewFirmwareVersionText(), "1.0c");
  const uint8_t mobile[3] = {'M', '2', 'a'};
  EXPECT_EQ(FirmwareVersionText(std::span<const uint8_t, 3>(mobile)), "10.2a");
}

// A board whose loader is not ready: nothing of the image goes out.
TEST_F(FirmwareUpdate, ABoardNotInItsLoaderIsRefused) {
  struct Case {
    const char* what;
    sim::BoardOptions options;
    const char* currentVersion;
  };
  const Case cases[] = {
      {"the loader answers '*'", LoaderOnly({"loader-reply=2A"}), "Bootloader"},
      {"the firmware runs: the board was not switched off and on", {}, "Programmer board 1.0c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    StartBoard(c.options);
    ui.AnswerSelfProgram(true);
    EXPECT_FALSE(bench().UpdateFirmware());
    EXPECT_EQ(ui.selfProgramVersions().back(), std::make_pair(std::string(c.currentVersion), std::string("1.0c")));
    EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{LookupMessage(1195), LookupMessage(1196)}));
    EXPECT_EQ(ui.statusTexts().back(), "Error while version updating");
    const std::vector<std::pair<double, uint8_t>> upload = UploadBytes();
    ASSERT_FALSE(upload.empty());
    // StartFirmwareUpdate, then at most the end of the connection.
    EXPECT_LE(upload.size(), 2u);
    EXPECT_TRUE(ReceivedImage().empty());
    board->Stop();
  }
}

// Acknowledgements of any value count, bytes the board sends unasked after the image are
// drained before the greeting, and a greeting answered '*' is success. The loader receives
// our image byte for byte.
TEST_F(FirmwareUpdate, TheImageReachesTheLoaderUnchanged) {
  StartBoard(LoaderOnly({"upload-ack=2D", "upload-chatter=002B2D", "hello-reply=2A"}));
  ui.AnswerSelfProgram(true);
  EXPECT_TRUE(bench().UpdateFirmware());
  EXPECT_EQ(ui.selfProgramVersions(), (std::vector<std::pair<std::string, std::string>>{{"Bootloader", "1.0c"}}));
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{LookupMessage(1195)});
  EXPECT_EQ(ui.progressTexts(), std::vector<std::string>{"Update / Updating firmware version"});
  EXPECT_EQ(ui.lastPercent(), 99);
  EXPECT_EQ(ui.statusTexts().back(), "Version successfully updated");
  EXPECT_TRUE(ReceivedImage() == OurImage()) << "the loader received other bytes than the program carries";
  EXPECT_TRUE(board->Inspect([](sim::BoardModel& m) { return m.firmwareRunning(); }));

  // Normal speed: 15 ms before StartFirmwareUpdate's answer is read, 15 ms after every 32nd
  // chunk; then 200 ms and the drain before the greeting.
  const std::vector<std::pair<double, uint8_t>> upload = UploadBytes();
  ASSERT_GE(upload.size(), 1 + kFirmwareImageSize + 1);
  ExpectChunkWaits(upload, 0.015, 0.015, 0.0);
  const auto hello = upload[1 + kFirmwareImageSize];
  EXPECT_EQ(hello.second, '%');
  EXPECT_GE(hello.first - upload[kFirmwareImageSize].first, 0.200 + 0.150);
}

// After the image, '-' means the loader did not take it; no answer at all is a connection
// fault, not a refused image.
TEST_F(FirmwareUpdate, TheLoaderRefusesTheImage) {
  StartBoard(LoaderOnly({"upload-fails"}));
  ui.AnswerSelfProgram(true);
  EXPECT_FALSE(bench().UpdateFirmware());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{LookupMessage(1195), "Update firmware version failed."}));
  const std::vector<std::string> status = ui.statusTexts();
  EXPECT_TRUE(HasText(status, "Update firmware version failed."));
  EXPECT_EQ(status.back(), "Error while version updating");
  EXPECT_EQ(ReceivedImage().size(), kFirmwareImageSize);
}

TEST_F(FirmwareUpdate, NoAnswerAfterTheImageIsAConnectionError) {
  StartBoard(LoaderOnly({"upload-silent"}));
  ui.AnswerSelfProgram(true);
  EXPECT_FALSE(bench().UpdateFirmware());
  EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{LookupMessage(1195), "Connection error"}));
  const std::vector<std::string> status = ui.statusTexts();
  EXPECT_TRUE(HasText(status, "Connection error"));
  EXPECT_FALSE(HasText(status, "Update firmware version failed."));
  EXPECT_EQ(status.back(), "Error while version updating");
}

// Cancel in the Self-Program Settings dialog: the loader hears nothing of an update.
TEST_F(FirmwareUpdate, CancelInTheSettingsDialogSendsNothing) {
  StartBoard(LoaderOnly());
  ui.AnswerSelfProgram(std::nullopt);
  EXPECT_FALSE(bench().UpdateFirmware());
  EXPECT_TRUE(UploadBytes().empty());
  EXPECT_EQ(ui.runs(), 0);
}

// The board switched off and on while its firmware ran: its loader answers and the update
// goes through; the firmware then runs the new version.
TEST_F(FirmwareUpdate, APowerCycledBoardTakesTheUpdate) {
  StartBoard({.version = "10b"});
  board->PowerCycle();
  ui.AnswerSelfProgram(true);
  EXPECT_TRUE(bench().UpdateFirmware());
  EXPECT_EQ(ui.selfProgramVersions().back().first, "Bootloader");
  EXPECT_TRUE(ReceivedImage() == OurImage());
  ASSERT_TRUE(bench().ShowBoardInfo());
}

// The box asks the person to switch the board off and on; the dialog after it shows what the
// board runs then (its loader), not the firmware version it gave before.
TEST_F(FirmwareUpdate, TheCurrentVersionIsReadAfterThePowerCycle) {
  StartBoard({.version = "10b"});
  ui.WhileBoxIsOpen([this](const MessageBoxRequest& box) {
    if (box.text == LookupMessage(1195)) board->PowerCycle();
  });
  ui.AnswerSelfProgram(std::nullopt);
  EXPECT_FALSE(bench().UpdateFirmware());
  ASSERT_EQ(ui.selfProgramVersions().size(), 1u);
  EXPECT_EQ(ui.selfProgramVersions()[0].first, "Bootloader");
  EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{LookupMessage(1195)});
}

// Reduced speed: 100 ms before StartFirmwareUpdate's answer is read, 5 ms after every chunk
// and 30 ms after every 32nd. The gaps the board sees are at least these.
TEST_F(FirmwareUpdate, ReducedSpeedKeepsItsWaits) {
  StartBoard(LoaderOnly());
  ui.AnswerSelfProgram(false);
  EXPECT_TRUE(bench().UpdateFirmware());
  EXPECT_TRUE(ReceivedImage() == OurImage());
  const std::vector<std::pair<double, uint8_t>> upload = UploadBytes();
  ASSERT_GE(upload.size(), 1 + kFirmwareImageSize + 1);
  ExpectChunkWaits(upload, 0.100, 0.030, 0.005);
}

}  // namespace
}  // namespace torvu::testing
