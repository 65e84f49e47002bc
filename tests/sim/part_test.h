// A board with a given part in its socket and a test host that speaks the board's raw SPI and
// instruction pass-through commands to it, for the tests of each family.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/board_model.h"
#include "sim/virtual_board.h"
#include "test_host.h"

namespace torvu::sim::test {

// One exchange and the reply it must get.
struct Step {
  const char* what;
  Bytes send;
  Bytes reply;
};

// One SPI command from select to release: the bytes shifted out, and the bytes that must come
// back while as many more are shifted in.
struct SpiStep {
  const char* what;
  Bytes out;
  Bytes in;
};

class PartTest : public ::testing::Test {
 protected:
  void StartBoard(const std::string& part, bool binaryPages = false) {
    BoardOptions options;
    options.part = part;
    options.binaryPages = binaryPages;
    m_board = std::make_unique<VirtualBoard>(options);
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
    ASSERT_TRUE(host.Open(m_board->path()));
  }

  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) EXPECT_EQ(host.Exchange(s.send, s.reply.size()), s.reply) << s.what;
  }

  // Each command framed by `select` and `release`; the bytes go out with SpiWrite one at a time
  // and come in with SpiRead, as the host does for a serial memory.
  void RunSpi(const std::vector<SpiStep>& steps, uint8_t select = '9', uint8_t release = '8') {
    for (const SpiStep& s : steps) EXPECT_EQ(Spi(s.out, s.in.size(), select, release), s.in) << s.what;
  }

  Bytes Spi(const Bytes& out, std::size_t in, uint8_t select = '9', uint8_t release = '8') {
    Bytes got;
    EXPECT_EQ(host.Exchange({select}, 1), Bytes{kCr});
    for (uint8_t b : out) EXPECT_EQ(host.Exchange({'6', b}, 1), Bytes{kCr});
    for (std::size_t i = 0; i < in; ++i) {
      const Bytes r = host.Exchange({'7'}, 1);
      got.insert(got.end(), r.begin(), r.end());
    }
    EXPECT_EQ(host.Exchange({release}, 1), Bytes{kCr});
    return got;
  }

  // Runs `f` on the part, held still.
  template <typename T, typename F>
  auto WithPart(F&& f) {
    return m_board->Inspect([&](BoardModel& board) { return f(dynamic_cast<T&>(board.target())); });
  }

  std::unique_ptr<VirtualBoard> m_board;
  TestHost host;
};

}  // namespace torvu::sim::test
