// Whole torvu-cli convert runs.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "../unit/images/image_test_files.h"
#include "images/hex_file.h"

namespace torvu {
namespace {

using testing::FixturePath;
using testing::ImageOfPieces;
using testing::RandomBytes;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteFile;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun Convert(const TempFolder& folder, const std::string& arguments) {
  const std::string command = std::string("'" TORVU_CLI "' convert ") + arguments + " >'" + folder / "out.txt" +
                              "' 2>'" + folder / "err.txt" + "' </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(folder / "out.txt"), ReadText(folder / "err.txt")};
}

TEST(CliConvert, HexToBinaryAndBack) {
  TempFolder folder;
  const std::vector<uint8_t> expected =
      ImageOfPieces(0x30016, {{"piece40.bin", 0}, {"piece24.bin", 0x1FFF4}, {"piece17.bin", 0x30005}});
  CliRun run = Convert(folder, "'" + FixturePath("srec_linear.hex") + "' '" + folder / "a.bin" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(folder / "a.bin") == expected);
  EXPECT_EQ(run.out, "Flash length: 196630 (0x30016) bytes, Checksum = 0x" + [&] {
    unsigned sum = 0;
    for (uint8_t b : expected) sum += b;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", sum & 0xFFFF);
    return std::string(text);
  }() + "\n");

  // Back to HEX: our own records, 16 bytes a line, readable by the converters again.
  run = Convert(folder, "'" + folder / "a.bin" + "' '" + folder / "a.EEP" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(folder / "a.EEP"), WriteIntelHex(expected));
}

TEST(CliConvert, OddBinaryIsPaddedAndOtherNamesAreBinary) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = RandomBytes(17, 3);
  WriteFile(folder / "odd.dat", bytes);  // binary contents under a name that asks for nothing
  const CliRun run = Convert(folder, "'" + folder / "odd.dat" + "' '" + folder / "odd.txt" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> padded = bytes;
  padded.push_back(0xFF);
  EXPECT_EQ(ReadBytes(folder / "odd.txt"), padded);
  EXPECT_TRUE(run.err.empty()) << "no question about the format";
}

TEST(CliConvert, FailuresEndWithStatusOneAndTheMessage) {
  TempFolder folder;
  CliRun run = Convert(folder, "'" + folder / "missing.hex" + "' '" + folder / "x.bin" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot read file '" + folder / "missing.hex" + "' (No such file or directory)\n");
  std::filesystem::create_directory(folder / "adir");
  run = Convert(folder, "'" + folder / "adir" + "' '" + folder / "x.bin" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot read file '" + folder / "adir" + "' (Is a directory)\n");

  WriteFile(folder / "in.bin", std::vector<uint8_t>{1, 2});
  run = Convert(folder, "'" + folder / "in.bin" + "' '" + folder / "no/such/x.hex" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot save file '" + folder / "no/such/x.hex" + "': No such file or directory\n");

  run = Convert(folder, "'" + folder / "in.bin" + "'");
  EXPECT_EQ(run.status, 2);
}

// Nothing to convert, or too much: an empty file, a HEX or S-record file without a data record
// and binary contents longer than an image are refused, and no output is left behind that looks
// converted.
TEST(CliConvert, EmptyAndOverlongInputsAreRefused) {
  TempFolder folder;
  WriteFile(folder / "empty.bin", std::string());
  WriteFile(folder / "end.hex", std::string(":00000001FF\n"));
  WriteFile(folder / "end.srec", std::string("S9030000FC\n"));
  for (const char* name : {"empty.bin", "end.hex", "end.srec"}) {
    SCOPED_TRACE(name);
    const CliRun run = Convert(folder, "'" + folder / name + "' '" + folder / "out.hex" + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: '" + folder / name + "' holds no data; nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.hex"));
  }
  WriteFile(folder / "nine.bin", std::vector<uint8_t>(0x1000001, 0x5A));
  const CliRun run = Convert(folder, "'" + folder / "nine.bin" + "' '" + folder / "out.bin" + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot load '" + folder / "nine.bin" + "': it is longer than 16 MiB, the most an image holds\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "out.bin"));
}

TEST(CliConvert, WrongChecksumIsAnsweredByTheOption) {
  TempFolder folder;
  WriteFile(folder / "bad.hex", std::string(":0100000001FF\n:00000001FF\n"));
  CliRun run = Convert(folder, "--yes '" + folder / "bad.hex" + "' '" + folder / "yes.bin" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(folder / "yes.bin"), (std::vector<uint8_t>{0x01, 0xFF}));
}

// A ".hex" that is no valid HEX file (cut, garbage) is refused as program-flash refuses it, with
// the file and the reason; a wrong checksum is asked about, and without an answer (no terminal)
// the question's default, Cancel, loads nothing. Nothing is written either way.
TEST(CliConvert, BrokenHexFilesAreRefusedWithTheReason) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
    std::string box;  // a box before the refusal
  };
  const Case cases[] = {
      {"cut.hex", ":0400000001020304F2\n:0400040005060708DE\n", "no end record", ""},
      {"garbage.hex", std::string("\x13\x37\xC0\xDE\x00\xFF", 6), "line 1: not a record", ""},
      {"bad.hex", ":0100000001FF\n:00000001FF\n", "",
       "question: If this file is in Intel HEX format, its control sum is invalid. Would you still like to load this "
       "file as HEX?\nanswer: cancel\n"},
      {"long.hex", ":0400000001020304F2\n:" + std::string(90, '0') + "\n", "line 2: longer than a record can be", ""},
      {"digits.hex", ":0400000001020304F2\n:04000400XX060708E2\n:00000001FF\n", "line 2: malformed record",
       "error: Error in HEX file '" + folder / "digits.hex" + "': line 2: malformed record\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.text);
    const CliRun run = Convert(folder, "'" + folder / c.name + "' '" + folder / "out.bin" + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find("error: '" + folder / c.name + "' is not a valid Intel HEX file (" + c.reason +
                           "); nothing was written\n") != std::string::npos,
              !c.reason.empty())
        << run.err;
    EXPECT_NE(run.err.find(c.box), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.bin"));
  }
}

// An output that is no regular file: a device node or a FIFO is written straight through and
// stays what it is; a symbolic link is followed and the file it points to is replaced in its
// own folder, the link staying; a socket is refused. No temporary file is left anywhere.
TEST(CliConvert, OutputsThatAreNoRegularFiles) {
  TempFolder folder;
  const std::vector<uint8_t> image = RandomBytes(8192, 5);
  WriteFile(folder / "full.bin", image);
  const std::string in = "'" + folder / "full.bin" + "' ";
  namespace fs = std::filesystem;
  fs::create_directories(folder / "out");
  fs::create_directories(folder / "elsewhere");
  const auto leftovers = [&] {
    std::string names;
    for (const auto& dir : {folder / "out", folder / "elsewhere"}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string()[0] == '.') names += entry.path().string() + " ";
      }
    }
    return names;
  };

  // A character device (the one /dev/null is), made here.
  const std::string node = folder / "out/mynull";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const CliRun run = Convert(folder, in + "'" + node + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node was replaced";
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
  } else {
    ADD_FAILURE() << "mknod: " << std::strerror(errno) << " (the test needs to run as root)";
  }

  // A FIFO with a reader gets every byte; without one the save is refused at once.
  const std::string fifo = folder / "out/fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  // The reader is there before the writer comes; it reads until the writer closes.
  const int readerFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readerFd, 0);
  std::thread reader([&] {
    uint8_t buffer[4096];
    for (;;) {
      pollfd ready{readerFd, POLLIN, 0};
      if (::poll(&ready, 1, 20000) <= 0) break;
      const ssize_t n = ::read(readerFd, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
      } else if (n == 0 || errno != EAGAIN) {
        break;
      }
    }
    ::close(readerFd);
  });
  CliRun run = Convert(folder, in + "'" + fifo + "'");
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(got == image) << got.size();
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  run = Convert(folder, in + "'" + fifo + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot save file '" + fifo + "': no program reads this FIFO\n");

  // A link, relative, into another folder: the file there changes, the link stays.
  WriteFile(folder / "elsewhere/real.bin", std::vector<uint8_t>{1, 2, 3});
  fs::create_symlink("../elsewhere/real.bin", folder / "out/link.bin");
  run = Convert(folder, in + "'" + folder / "out/link.bin" + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder / "out/link.bin"));
  EXPECT_EQ(fs::read_symlink(folder / "out/link.bin"), "../elsewhere/real.bin");
  EXPECT_EQ(ReadBytes(folder / "elsewhere/real.bin"), image);
  // A link to a file not there yet makes that file.
  fs::create_symlink(folder / "elsewhere/new.bin", folder / "out/dangling.bin");
  run = Convert(folder, in + "'" + folder / "out/dangling.bin" + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder / "out/dangling.bin"));
  EXPECT_EQ(ReadBytes(folder / "elsewhere/new.bin"), image);

  // A socket is neither a file nor a device.
  const std::string socketPath = folder / "out/sock";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  run = Convert(folder, in + "'" + socketPath + "'");
  ::close(sock);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Cannot save file '" + socketPath + "': neither a regular file nor a device or FIFO\n");
  ASSERT_EQ(::lstat(socketPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  EXPECT_EQ(leftovers(), "");
}

// A save killed before its rename leaves its temporary file; the next save into that folder
// removes such files once they are old, and nothing else: not a fresh one (a save running
// now), not another program's hidden file, not a folder, not a file of another name.
TEST(CliConvert, StaleTemporariesOfKilledSavesAreRemoved) {
  TempFolder folder;
  namespace fs = std::filesystem;
  WriteFile(folder / "in.bin", RandomBytes(64, 7));
  const std::vector<std::string> old = {".image.hex.torvu-Ab3dE9", ".other.bin.torvu-000000"};
  const std::vector<std::string> kept = {".image.hex.torvu-Zz9999", ".image.hex.Ab3dE9", "image.hex.torvu-Ab3dE9",
                                         ".image.hex.torvu-Ab3dE", ".x.torvu-ab-dE9"};
  const auto age = [&](const std::string& name, int seconds) {
    const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  for (const std::string& name : old) WriteFile(folder / name, std::string(100, 'x'));
  for (const std::string& name : kept) WriteFile(folder / name, std::string(100, 'x'));
  fs::create_directory(folder / ".dir.torvu-Ab3dE9");
  for (const std::string& name : old) age(name, 3600);
  for (size_t i = 1; i < kept.size(); ++i) age(kept[i], 3600);
  age(".dir.torvu-Ab3dE9", 3600);
  // kept[0] is a minute old: a save that is still running.
  age(kept[0], 60);

  const CliRun run = Convert(folder, "'" + folder / "in.bin" + "' '" + folder / "image.hex" + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& name : old) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::is_directory(folder / ".dir.torvu-Ab3dE9"));
}

}  // namespace
}  // namespace torvu
