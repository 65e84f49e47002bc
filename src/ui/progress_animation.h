// The looping picture of the progress dialog: data blocks travelling from the computer to
// the chip, 17 frames at 10 frames a second, drawn at about 260 x 40 pixels.
#pragma once

#include <QTimer>
#include <QWidget>

namespace torvu {

class ProgressAnimation : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrameCount = 17;
  static constexpr int kFrameMs = 100;

  explicit ProgressAnimation(QWidget* parent = nullptr);

  int frame() const { return m_frame; }
  bool playing() const { return m_timer.isActive(); }
  void Play();
  void Stop();

  // Draws frame `frame` into a rectangle of any size (the frames are designed at 260 x 40).
  static void DrawFrame(QPainter& painter, const QRect& rect, int frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer m_timer;
  int m_frame = 0;
};

}  // namespace torvu
