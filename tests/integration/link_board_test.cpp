// SerialLink talking to the virtual board over a pseudo-terminal: the port is opened, closed
// and reopened at each rate as a connection does.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "link/serial_link.h"
#include "sim/virtual_board.h"

namespace torvu {
namespace {

using namespace std::chrono_literals;

class LinkBoardTest : public ::testing::Test {
 protected:
  void StartBoard(sim::BoardOptions options = {}) {
    m_board = std::make_unique<sim::VirtualBoard>(std::move(options));
    std::string error;
    ASSERT_TRUE(m_board->Start(error)) << error;
  }
  bool Send(std::initializer_list<uint8_t> bytes) { return link.SendBlock(std::data(bytes), bytes.size()); }
  std::string Receive(std::size_t n) {
    const uint8_t* got = link.ReceiveBlock(n);
    return got ? std::string(got, got + n) : std::string("<none>");
  }

  std::unique_ptr<sim::VirtualBoard> m_board;
  SerialLink link;
};

TEST_F(LinkBoardTest, ConnectsSwitchesSpeedAndComesBack) {
  StartBoard();
  for (const auto& [code, baud] : {std::pair{1, 115200}, {2, 921600}}) {
    SCOPED_TRACE(baud);
    ASSERT_TRUE(link.Open(m_board->path(), 19200));
    ASSERT_TRUE(link.SendByte('%'));
    EXPECT_EQ(link.ReceiveByte(), '+');
    ASSERT_TRUE(Send({0x40}));
    EXPECT_EQ(Receive(3), "10c");
    ASSERT_TRUE(Send({'#', static_cast<uint8_t>(code), 0x00, 0x00}));
    EXPECT_EQ(link.ReceiveByte(), 0x0D);
    link.Close();
    ASSERT_TRUE(link.Open(m_board->path(), baud));
    ASSERT_TRUE(Send({'*'}));
    EXPECT_EQ(link.ReceiveByte(), 0x0D);
    ASSERT_TRUE(Send({'='}));
    EXPECT_EQ(link.ReceiveByte(), 0x0D);
    std::string signature;
    for (uint8_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(Send({'5', 0x30, 0x00, i}));
      signature += static_cast<char>(link.ReceiveByte());
    }
    EXPECT_EQ(signature, "\x1E\x93\x07");
    // Disconnect: leave programming mode, back to speed code 0.
    ASSERT_TRUE(Send({'-'}));
    EXPECT_EQ(link.ReceiveByte(), 0x0D);
    ASSERT_TRUE(Send({'#', 0x00, 0x00, 0x00}));
    EXPECT_EQ(link.ReceiveByte(), 0x0D);
    link.Close();
  }
}

// A board out of step answers the greeting with garbage; the second greeting's answer and
// then the drain (one time limit) bring the link back in step.
TEST_F(LinkBoardTest, GarbageBeforeTheGreetingIsDrained) {
  sim::BoardOptions options;
  std::string error;
  ASSERT_TRUE(sim::ApplyFault("garbage", options, error));
  StartBoard(options);
  ASSERT_TRUE(link.Open(m_board->path(), 19200));
  ASSERT_TRUE(link.SendByte('%'));
  EXPECT_EQ(link.ReceiveByte(), 0xA5);
  ASSERT_TRUE(link.SendByte('%'));
  EXPECT_EQ(link.ReceiveByte(), '+');
  int drained = 0;
  while (link.ReceiveByte() >= 0) ++drained;
  EXPECT_EQ(drained, 1);
  ASSERT_TRUE(link.SendByte(0x40));
  EXPECT_EQ(Receive(3), "10c");
}

}  // namespace
}  // namespace torvu
