// A byte buffer with marks standing in for a memory image under a preview pane.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/preview_layout.h"

namespace torvu::testing {

class FakePreviewSource : public PreviewSource {
 public:
  explicit FakePreviewSource(size_t length, uint8_t fill = 0xFF) : bytes(length, fill), marks(length, 0) {}

  size_t Length() const override { return bytes.size(); }
  uint8_t Byte(size_t offset) const override { return bytes.at(offset); }
  int Mark(size_t offset) const override { return marks.at(offset); }
  bool Busy() const override { return busy; }
  void SetByte(size_t offset, uint8_t value) override {
    bytes.at(offset) = value;
    marks.at(offset) = kMarkChanged;
  }
  void MarkModified() override { ++modifiedCalls; }

  std::vector<uint8_t> bytes;
  std::vector<int> marks;
  bool busy = false;
  int modifiedCalls = 0;
};

}  // namespace torvu::testing
