// Converting a full 8 MiB image between Intel HEX text and bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/user_interface.h"
#include "images/hex_file.h"
#include "images/image_files.h"

namespace torvu {
namespace {

// Answers every question with No; never asked for the files here.
class SilentUserInterface : public UserInterface {
 public:
  void SetStatus(const std::string&) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
  }
  std::optional<std::string> AskFileName(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LoadAddressAnswer> AskLoadAddress(const std::string&) override { return std::nullopt; }
};

std::vector<uint8_t> FullImage() {
  std::mt19937 random(8);
  std::vector<uint8_t> bytes(kMaxImageSize);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void BM_BytesToHexText(benchmark::State& state) {
  const std::vector<uint8_t> image = FullImage();
  for (auto _ : state) {
    std::string text = WriteIntelHex(image);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_BytesToHexText)->Unit(benchmark::kMillisecond);

void BM_HexTextToBytes(benchmark::State& state) {
  const std::string text = WriteIntelHex(FullImage());
  SilentUserInterface ui;
  for (auto _ : state) {
    auto bytes = ParseIntelHex(text, ui);
    if (!bytes || bytes->size() != kMaxImageSize) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMaxImageSize));
}
BENCHMARK(BM_HexTextToBytes)->Unit(benchmark::kMillisecond);

// The whole load of a HEX file from the page cache: read in stretches and parsed as it comes.
void BM_HexFileToBytes(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("torvu-image-bench-" + std::to_string(getpid()) + ".hex")).string();
  std::ofstream(path, std::ios::binary) << WriteIntelHex(FullImage());
  SilentUserInterface ui;
  for (auto _ : state) {
    const ImageFileData data = ReadImageFile(path, ui);
    if (data.format != ImageFileFormat::IntelHex || data.bytes.size() != kMaxImageSize) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(data.bytes.data());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMaxImageSize));
}
BENCHMARK(BM_HexFileToBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvu

BENCHMARK_MAIN();
