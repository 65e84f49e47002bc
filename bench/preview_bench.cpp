// Painting the hex pane of an 8 MiB image: one frame of a pane the size of the main window's,
// scrolled somewhere in the image, painted into an offscreen image as the window would paint
// it. The goal is 5 ms a frame or less.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdint>
#include <random>
#include <vector>

#include "ui/preview.h"

namespace {

// An image being looked at: every byte differs and the marks vary as after a verify.
class Image8MiB : public torvu::PreviewSource {
 public:
  Image8MiB() : m_bytes(8u << 20), m_marks(8u << 20) {
    std::mt19937 random(7);
    for (size_t i = 0; i < m_bytes.size(); ++i) {
      m_bytes[i] = static_cast<uint8_t>(random());
      m_marks[i] = static_cast<uint8_t>(i % 97 == 0 ? 5 : 3);
    }
  }
  size_t Length() const override { return m_bytes.size(); }
  uint8_t Byte(size_t offset) const override { return m_bytes[offset]; }
  int Mark(size_t offset) const override { return m_marks[offset]; }
  bool Busy() const override { return m_busy; }
  void SetByte(size_t offset, uint8_t value) override { m_bytes[offset] = value; }
  void MarkModified() override {}
  void set_busy(bool busy) { m_busy = busy; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_marks;
  bool m_busy = false;
};

void PaintFrames(benchmark::State& state, bool busy) {
  Image8MiB image;
  image.set_busy(busy);
  torvu::CPreview pane("Preview Flash");
  // About the pane of a maximised window on a 1080p screen.
  pane.resize(pane.RequiredWidth(), 900);
  pane.SetSource(&image);
  pane.UpdateScrollRange();
  QImage frame(pane.size(), QImage::Format_ARGB32_Premultiplied);
  std::mt19937 random(11);
  const int maximum = pane.scrollBar()->maximum();
  for (auto _ : state) {
    pane.scrollBar()->setValue(static_cast<int>(random() % static_cast<unsigned>(maximum + 1)));
    pane.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}

void BM_PaintScrolledAnywhere(benchmark::State& state) { PaintFrames(state, false); }
void BM_PaintWhileAnOperationRuns(benchmark::State& state) { PaintFrames(state, true); }

BENCHMARK(BM_PaintScrolledAnywhere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWhileAnOperationRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
