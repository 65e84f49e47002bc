// Serial Number Formats: how each counted serial number is written at its address (binary of
// either byte order, packed BCD, decimal or hexadecimal text between a prefix and a suffix),
// with the bytes the next number gives.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "images/serial_format.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace torvu {

class SerialFormatDialog : public QDialog {
  Q_OBJECT

 public:
  // The number the image holds for a memory in a format (nothing when its bytes hold none).
  using ImageNumber = std::function<std::optional<int64_t>(bool isFlash, const SerialFormatText& format)>;

  SerialFormatDialog(const SerialFormatText& flash, const SerialFormatText& eeprom, ImageNumber imageNumber,
                     QWidget* parent = nullptr);

  // After OK: the formats as the project keeps them.
  const SerialFormatText& format(bool isFlash) const { return m_sections[isFlash ? 0 : 1].format; }

  // The controls of a memory's section, for the window's tests.
  QComboBox* encodingBox(bool isFlash) const { return m_sections[isFlash ? 0 : 1].encoding; }
  QSpinBox* widthBox(bool isFlash) const { return m_sections[isFlash ? 0 : 1].width; }
  QLineEdit* prefixEdit(bool isFlash) const { return m_sections[isFlash ? 0 : 1].prefix; }
  QLineEdit* suffixEdit(bool isFlash) const { return m_sections[isFlash ? 0 : 1].suffix; }
  QLabel* preview(bool isFlash) const { return m_sections[isFlash ? 0 : 1].preview; }

  void accept() override;

 private:
  struct Section {
    QComboBox* encoding = nullptr;
    QSpinBox* width = nullptr;
    QLineEdit* prefix = nullptr;
    QLineEdit* suffix = nullptr;
    QLabel* preview = nullptr;
    SerialFormatText format;
    std::string problem;
  };
  void Build(bool isFlash, const SerialFormatText& format);
  void Update(bool isFlash);

  std::array<Section, 2> m_sections;
  ImageNumber m_imageNumber;
};

}  // namespace torvu
