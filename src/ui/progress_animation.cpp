#include "ui/progress_animation.h"

#include <QPainter>
#include <QPainterPath>

namespace torvu {

ProgressAnimation::ProgressAnimation(QWidget* parent) : QWidget(parent) {
  m_timer.setInterval(kFrameMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    m_frame = (m_frame + 1) % kFrameCount;
    update();
  });
}

void ProgressAnimation::Play() {
  m_frame = 0;
  m_timer.start();
  update();
}

void ProgressAnimation::Stop() { m_timer.stop(); }

void ProgressAnimation::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Play();  // plays from the first frame whenever the dialog opens
}

void ProgressAnimation::hideEvent(QHideEvent* event) {
  Stop();
  QWidget::hideEvent(event);
}

void ProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Keep the 260 x 40 proportions, centred in the control.
  QRect area = rect();
  const int height = std::min(area.height(), area.width() * 40 / 260);
  const int width = height * 260 / 40;
  QRect target(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
  DrawFrame(painter, target, m_frame);
}

void ProgressAnimation::DrawFrame(QPainter& painter, const QRect& rect, int frame) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 260.0, rect.height() / 40.0);

  const QColor outline(40, 40, 40);
  // The computer: a monitor on a foot.
  painter.setPen(QPen(outline, 1.2));
  painter.setBrush(QColor(210, 214, 220));
  painter.drawRoundedRect(QRectF(6, 4, 40, 26), 2, 2);
  painter.setBrush(QColor(40, 70, 140));
  painter.drawRect(QRectF(10, 8, 32, 18));
  painter.setBrush(QColor(210, 214, 220));
  painter.drawRect(QRectF(20, 30, 12, 3));
  painter.drawRoundedRect(QRectF(13, 33, 26, 4), 1, 1);

  // The chip: a black body with eight legs on each side.
  painter.setPen(QPen(outline, 1.2));
  painter.setBrush(QColor(160, 160, 160));
  for (int i = 0; i < 8; ++i) {
    painter.drawRect(QRectF(204 + i * 6, 4, 3, 5));
    painter.drawRect(QRectF(204 + i * 6, 31, 3, 5));
  }
  painter.setBrush(QColor(30, 30, 30));
  painter.drawRoundedRect(QRectF(200, 9, 52, 22), 2, 2);
  painter.setBrush(QColor(90, 90, 90));
  painter.drawEllipse(QPointF(206, 25), 2, 2);

  // The cable between them.
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  painter.drawLine(QPointF(46, 20), QPointF(200, 20));

  // Three data blocks travel along the cable, one cable length in 17 frames.
  const double start = 52;
  const double span = 140;
  for (int block = 0; block < 3; ++block) {
    const int step = (frame + block * kFrameCount / 3) % kFrameCount;
    const double x = start + span * step / (kFrameCount - 1);
    const int shade = 120 + 40 * block;
    painter.setPen(QPen(outline, 1));
    painter.setBrush(QColor(20, shade, 60));
    painter.drawRect(QRectF(x - 6, 14, 12, 12));
    painter.setPen(QPen(QColor(240, 240, 240), 1));
    painter.drawLine(QPointF(x - 3, 18), QPointF(x + 3, 18));
    painter.drawLine(QPointF(x - 3, 22), QPointF(x + 3, 22));
  }

  // The screen blinks a cursor every other frame.
  if (frame % 4 < 2) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 230, 255));
    painter.drawRect(QRectF(13, 20, 5, 2));
  }
  painter.restore();
}

}  // namespace torvu
