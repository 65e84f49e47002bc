#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>

namespace torvu {

namespace {

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(22, 110, 70));
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  painter.setBrush(QColor(200, 200, 200));
  for (int i = 0; i < 4; ++i) {
    painter.drawRect(QRectF(9.5 + i * 4, 5, 2, 4));
    painter.drawRect(QRectF(9.5 + i * 4, 23, 2, 4));
  }
  painter.setBrush(QColor(25, 25, 28));
  painter.drawRoundedRect(QRectF(7, 8.5, 18, 15), 1.5, 1.5);
  painter.setBrush(QColor(90, 200, 120));
  painter.drawEllipse(QPointF(10.5, 20), 1.5, 1.5);
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace torvu
