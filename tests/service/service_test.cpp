// torvu-cli serve as a whole process on four virtual boards and a store (a SQLite file, and a
// database of its own on the test cluster): parts started over HTTP and over the line dialect,
// the event stream, a busy board, a stalled board, clients that send nothing or too much, the
// token off loopback, and SIGTERM in the middle of a part. The clients are cpp-httplib's and
// plain sockets: nothing of the service's own code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "sim/avr_target.h"
#include "sim/board_model.h"
#include "sim/virtual_board.h"
#include "store_fixture.h"

namespace torvu::production {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::BackgroundProcess;

constexpr int kBoards = 4;

// A connection of the line dialect: one command, its reply up to #OK, #ERR or #NACK.
class LineClient {
 public:
  explicit LineClient(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval limit{30, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~LineClient() { ::close(m_fd); }
  bool connected() const { return m_connected; }

  void SendRaw(const std::string& text) { ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }

  // The reply lines of `command`; an empty line at the end when the service closed the connection.
  std::vector<std::string> Command(const std::string& command) {
    SendRaw(command + "\r\n");
    return Reply();
  }
  std::vector<std::string> Reply() {
    std::vector<std::string> lines;
    for (;;) {
      const std::string line = Line();
      lines.push_back(line);
      if (line.empty() || line.rfind("#OK", 0) == 0 || line.rfind("#ERR", 0) == 0 || line == "#NACK") return lines;
    }
  }

 private:
  std::string Line() {
    std::string line;
    char c = 0;
    while (::recv(m_fd, &c, 1, 0) == 1) {
      if (c == '\n') {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "a reply line ends in CR LF: " << line;
        if (!line.empty()) line.pop_back();
        return line;
      }
      line += c;
    }
    return line;
  }
  int m_fd = -1;
  bool m_connected = false;
};

class ServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    // A client whose request the service refuses half-way writes into a closed connection.
    ::signal(SIGPIPE, SIG_IGN);
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(m_dir / "config");
    m_project = (m_dir / "line.qx2").string();
    // A small image programmed, verified and counted through the store in its EEPROM.
    std::ofstream(m_dir / "line.eep") << ":0400000000000007F5\n:00000001FF\n";
    std::ofstream(m_project) << "[Files]\nFlash=[Unspecified]\nEeprom=" << (m_dir / "line.eep").string()
                             << "\n[AutoProgram]\nAutoErase=1\nAutoEepromProgram=1\nAutoEepromVerify=1\n"
                                "AutoIncrement=1\nAutoIncAddress=3\n[Device]\nDeviceNo=17\n";
  }
  void TearDown() override {
    m_serve.reset();
    for (auto& board : m_boards) board->Stop();
  }

  void StartBoards(const std::vector<sim::BoardOptions>& options) {
    for (size_t i = 0; i < options.size(); ++i) {
      sim::BoardOptions one = options[i];
      one.serial = {0x10, 0x20, 0x30, 0x40, static_cast<uint8_t>(i + 1)};
      m_boards.push_back(std::make_unique<sim::VirtualBoard>(one));
      std::string error;
      ASSERT_TRUE(m_boards.back()->Start(error)) << error;
    }
  }
  std::string Port(int i) const { return m_boards.at(static_cast<size_t>(i))->path(); }

  std::string Config() const { return "XDG_CONFIG_HOME=" + (m_dir / "config").string(); }

  // torvu-cli serve on every board with `extra` arguments after the command; waits for its first
  // line and takes the ports from it.
  void Serve(const std::vector<std::string>& extra = {}, const std::string& listen = "127.0.0.1:0") {
    std::vector<std::string> args;
    for (const auto& board : m_boards) args.insert(args.end(), {"--port", board->path()});
    args.insert(args.end(), {"--project", m_project, "--store", m_address, "--station", "st-1", "serve", "--listen", listen,
                             "--ascii", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    m_serve = std::make_unique<BackgroundProcess>(TORVU_CLI, args, (m_dir / "serve.out").string(),
                                                  (m_dir / "serve.err").string(), std::vector<std::string>{Config()});
    const std::regex serving(R"(on http://[^:]+:(\d+)/ and the line dialect on [^:]+:(\d+))");
    for (int i = 0; i < 300; ++i) {
      std::smatch found;
      const std::string out = m_serve->Out();
      if (std::regex_search(out, found, serving)) {
        m_http = std::stoi(found[1]);
        m_ascii = std::stoi(found[2]);
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "serve did not start: " << m_serve->Out() << m_serve->Err();
  }

  httplib::Client Http(const std::string& token = {}) const {
    httplib::Client client("127.0.0.1", m_http);
    client.set_read_timeout(30, 0);
    if (!token.empty()) client.set_bearer_token_auth(token);
    return client;
  }

  Json GetJson(const std::string& path) {
    httplib::Client client = Http();
    const httplib::Result got = client.Get(path);
    EXPECT_TRUE(got) << path;
    if (!got) return {};
    EXPECT_EQ(got->status, 200) << path << ": " << got->body;
    return Json::parse(got->body);
  }

  httplib::Result Start(const Json& body, const std::string& token = {}) {
    httplib::Client client = Http(token);
    return client.Post("/api/parts", body.dump(), "application/json");
  }

  // Waits until the job has ended: its view.
  Json WaitForJob(int64_t job, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    Json view;
    while (std::chrono::steady_clock::now() < end) {
      view = GetJson("/api/jobs/" + std::to_string(job));
      if (view.value("state", "") != "running") return view;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "job " << job << " did not end: " << view.dump();
    return view;
  }

  std::vector<LogRecord> Records() { return OpenStore(m_address, Access::Read)->Records({}); }

  // Every board idle again: a board's state as GET /api/boards shows it.
  std::map<std::string, std::string> BoardStates() {
    std::map<std::string, std::string> states;
    const Json boards = GetJson("/api/boards");
    for (const Json& board : boards["boards"]) {
      states[board["port"].get<std::string>()] = board["state"].get<std::string>();
    }
    return states;
  }
  void WaitUntilIdle() {
    for (int i = 0; i < 200; ++i) {
      const std::map<std::string, std::string> states = BoardStates();
      bool idle = states.size() == m_boards.size();
      for (const auto& [port, state] : states) idle = idle && state == "idle";
      if (idle) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "the boards are not idle: " << GetJson("/api/boards").dump() << m_serve->Err();
  }

  testing::TempFolder m_own{"torvu-serve"};
  const fs::path& m_dir = m_own.path();
  std::string m_project;
  std::vector<std::unique_ptr<sim::VirtualBoard>> m_boards;
  std::unique_ptr<BackgroundProcess> m_serve;
  int m_http = 0;
  int m_ascii = 0;
};

// The event stream from its start, read on a thread of its own until `enough` says so.
class EventStream {
 public:
  EventStream(int port, std::function<bool(const std::vector<Json>&)> enough) {
    m_thread = std::thread([this, port, enough] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      std::string pending;
      client.Get("/api/events?after=0", [&](const char* data, size_t length) {
        pending.append(data, length);
        for (size_t end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
          const std::string block = pending.substr(0, end);
          pending.erase(0, end + 2);
          const size_t at = block.find("data: ");
          if (at != std::string::npos) m_events.push_back(Json::parse(block.substr(at + 6)));
        }
        return !m_stop && !enough(m_events);
      });
    });
  }
  // A test that failed before the stream had enough: the heartbeat of the stream lets it go.
  ~EventStream() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<Json> Join() {
    m_thread.join();
    return m_events;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<Json> m_events;
};

// Parts started over HTTP (with a label) and over the line dialect: each board programs its part
// with a number of its own from the store, the record carries the label, the events of each
// board come in their order, and a second start on a busy board is refused without starting
// anything.
TEST_P(ServiceTest, PartsOverHttpAndTheLineDialect) {
  StartBoards(std::vector<sim::BoardOptions>(kBoards));
  Serve();
  WaitUntilIdle();

  int ended = 0;
  EventStream stream(m_http, [&ended](const std::vector<Json>& events) {
    ended = 0;
    for (const Json& e : events) ended += e["event"] == "board-result" ? 1 : 0;
    return ended == kBoards;
  });
  const httplib::Result started = Start({{"scan", "LBL-0001"}});
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 202) << started->body;
  const int64_t job = Json::parse(started->body)["job"];

  // Busy: refused with the board named, and nothing else started.
  const httplib::Result busy = Start({{"boards", {Port(2)}}});
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 409);
  EXPECT_NE(busy->body.find(Port(2)), std::string::npos) << busy->body;
  EXPECT_EQ(Start(Json::object())->status, 409);

  const Json view = WaitForJob(job);
  EXPECT_EQ(view["state"], "done") << view.dump();
  const std::vector<Json> events = stream.Join();
  // Per board: started, then its status texts and progress, then its result, last.
  std::map<std::string, std::vector<std::string>> perBoard;
  for (const Json& e : events) {
    if (e.contains("port") && e.value("job", 0) == job) perBoard[e["port"].get<std::string>()].push_back(e["event"].get<std::string>());
  }
  ASSERT_EQ(perBoard.size(), static_cast<size_t>(kBoards));
  for (const auto& [port, names] : perBoard) {
    EXPECT_EQ(names.front(), "part-started") << port;
    EXPECT_EQ(names.back(), "board-result") << port;
    EXPECT_EQ(std::count(names.begin(), names.end(), "record"), 1) << port;
    EXPECT_LT(std::find(names.begin(), names.end(), "progress") - names.begin(),
              std::find(names.begin(), names.end(), "record") - names.begin()) << port;
  }

  // The line dialect on two boards, then the rest of its commands.
  LineClient line(m_ascii);
  ASSERT_TRUE(line.connected());
  EXPECT_EQ(line.Command("#START " + Port(0) + " " + Port(3) + " SCAN=LBL-0002"),
            (std::vector<std::string>{"#ACK", "#STATUS:started " + Port(0), "#STATUS:started " + Port(3), "#OK 2"}));
  const std::vector<std::string> again = line.Command("#START " + Port(3));
  EXPECT_EQ(again.back().substr(0, 9), "#ERR 409 ") << again.back();
  const std::vector<std::string> result = line.Command("#RESULT 2");
  EXPECT_EQ(result.front(), "#ACK");
  EXPECT_EQ(result.back(), "#OK 2 done");
  EXPECT_NE(std::find(result.begin(), result.end(), "#STATUS:done " + Port(0) + " - Autoprogram: DONE (4 Eeprom bytes programmed)"),
            result.end());
  EXPECT_EQ(line.Command("#FLASH"), std::vector<std::string>{"#NACK"});
  EXPECT_EQ(line.Command("#STATUS 2"),
            (std::vector<std::string>{"#ACK", "#STATUS:done " + Port(0), "#STATUS:done " + Port(3), "#OK 2 done"}));
  EXPECT_EQ(line.Command("#CANCEL 2"), (std::vector<std::string>{"#ACK", "#ERR 409 job 2 has ended"}));
  const std::vector<std::string> boards = line.Command("#BOARDS");
  ASSERT_EQ(boards.size(), static_cast<size_t>(kBoards + 2));
  EXPECT_EQ(boards[1], "#STATUS:idle " + Port(0) + " 1020304001 ATmega8/8A");

  // Six parts, six numbers, the labels in their records; the log as the service gives it.
  const std::vector<LogRecord> records = Records();
  ASSERT_EQ(records.size(), 6u);
  std::set<int64_t> numbers;
  for (const LogRecord& r : records) {
    EXPECT_EQ(r.result, PartResult::Done) << r.status;
    numbers.insert(r.eepromSerial.value_or(-1));
  }
  EXPECT_EQ(numbers, (std::set<int64_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(records[0].scan, "LBL-0001");
  EXPECT_EQ(records[5].scan, "LBL-0002");
  EXPECT_EQ(GetJson("/api/log?serial=12")["records"][0]["scan"], "LBL-0002");
  EXPECT_EQ(GetJson("/api/log")["count"], 6);
  const Json newest = GetJson("/api/log?limit=2");
  ASSERT_EQ(newest["records"].size(), 2u);
  EXPECT_EQ(newest["records"][1]["scan"], "LBL-0002");
  const Json line1 = GetJson("/api/line");
  EXPECT_EQ(line1["stations"][0]["station"], "st-1");
  EXPECT_EQ(line1["stations"][0]["done"], 6);
}

// A board that stops answering in the middle of its part holds neither the service nor the other
// boards: they finish, the service answers meanwhile, and the stalled board's part fails.
TEST_P(ServiceTest, AStalledBoardLetsTheOthersFinish) {
  std::vector<sim::BoardOptions> options(kBoards);
  options[1].faults.silentAfter = 40;
  StartBoards(options);
  Serve();
  WaitUntilIdle();
  const httplib::Result started = Start(Json::object());
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 202) << started->body;
  const int64_t job = Json::parse(started->body)["job"];

  // The others end while the stalled one still waits on its link.
  bool othersDone = false;
  for (int i = 0; i < 300 && !othersDone; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    const Json view = GetJson("/api/jobs/" + std::to_string(job));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << "the service answers while a board hangs";
    int done = 0;
    for (const Json& b : view["boards"]) done += b["result"] == "done" ? 1 : 0;
    othersDone = done == kBoards - 1;
    if (othersDone) {
      EXPECT_EQ(view["boards"][1]["result"], "") << "the stalled board still runs: " << view.dump();
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(othersDone);
  const Json view = WaitForJob(job, 120s);
  EXPECT_EQ(view["state"], "failed");
  EXPECT_EQ(view["boards"][1]["result"], "failed") << view.dump();
}

// Clients that hold a connection without a word, send half a request or a body too large, and a
// line of the dialect too long: the service goes on answering and starts nothing for them.
TEST_P(ServiceTest, SilentAndOversizedClientsChangeNothing) {
  StartBoards(std::vector<sim::BoardOptions>(kBoards));
  Serve();
  WaitUntilIdle();
  std::vector<std::unique_ptr<LineClient>> silent;
  for (int i = 0; i < 6; ++i) {
    silent.push_back(std::make_unique<LineClient>(m_http));  // a TCP connection that says nothing
    silent.push_back(std::make_unique<LineClient>(m_ascii));
  }
  silent.front()->SendRaw("POST /api/parts HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n");
  // The answer comes before the 5 s read timeout frees any of the silent connections: they hold
  // no thread the request needs (the margin is for a loaded machine, not a speed goal).
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(GetJson("/api/boards")["boards"].size(), static_cast<size_t>(kBoards));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);

  httplib::Client client = Http();
  const std::string tenMegabytes(10 * 1024 * 1024, ' ');
  const httplib::Result large = client.Post("/api/parts", tenMegabytes, "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  const httplib::Result chunked = client.Post(
      "/api/parts",
      [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= tenMegabytes.size()) {
          sink.done();
          return true;
        }
        return sink.write(tenMegabytes.data() + offset, 64 * 1024);
      },
      "application/json");
  if (chunked) {
    EXPECT_EQ(chunked->status, 411);
  }
  const httplib::Result form = client.Post("/api/parts", "boards=all", "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 415);
  httplib::Headers elsewhere{{"Host", "line.example.com"}};
  EXPECT_EQ(client.Get("/api/boards", elsewhere)->status, 403);
  EXPECT_EQ(client.Get("/../../etc/passwd")->status, 404);

  LineClient line(m_ascii);
  line.SendRaw(std::string(1000, 'A') + "\r\n");
  EXPECT_EQ(line.Reply(), std::vector<std::string>{"#ERR 413 the line is longer than 256 characters"});
  EXPECT_EQ(line.Command("#BOARDS").back(), "#OK 4");

  for (const auto& [port, state] : BoardStates()) EXPECT_EQ(state, "idle") << port;
  EXPECT_EQ(Records().size(), 0u);
}

// Off loopback every request needs the token of a file only its owner may read: without it or
// with a wrong one the request is refused and nothing starts; a token in the address counts for
// nothing; the line dialect wants #AUTH first and ends the connection on a wrong token.
TEST_P(ServiceTest, OffLoopbackEveryRequestNeedsTheToken) {
  StartBoards(std::vector<sim::BoardOptions>(kBoards));
  const std::string tokenFile = (m_dir / "token").string();
  const std::string token = "s3cret-token-of-the-line-0123456789";
  std::ofstream(tokenFile) << token << "\n";

  std::vector<std::string> args = {"--port", Port(0), "--project", m_project, "serve", "--listen", "0.0.0.0:0"};
  testing::ProcessResult refused = testing::RunProcess(TORVU_CLI, args, {}, {Config()});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("needs --token-file"), std::string::npos) << refused.err;
  ::chmod(tokenFile.c_str(), 0644);
  args.insert(args.end(), {"--token-file", tokenFile});
  refused = testing::RunProcess(TORVU_CLI, args, {}, {Config()});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("others than its owner"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find(token), std::string::npos);
  ::chmod(tokenFile.c_str(), 0600);

  Serve({"--token-file", tokenFile}, "0.0.0.0:0");
  EXPECT_EQ(Start(Json::object())->status, 401);
  EXPECT_EQ(Start(Json::object(), "wrong-token-of-the-same-length-0000")->status, 401);
  EXPECT_EQ(Start(Json::object(), token.substr(0, token.size() - 1))->status, 401);
  httplib::Client client = Http();
  EXPECT_EQ(client.Post("/api/parts?token=" + token, "{}", "application/json")->status, 401);
  EXPECT_EQ(client.Get("/api/boards")->status, 401);
  EXPECT_EQ(client.Get("/api/events")->status, 401);

  LineClient line(m_ascii);
  EXPECT_EQ(line.Command("#START"), (std::vector<std::string>{"#ACK", "#ERR 401 this station needs #AUTH TOKEN first"}));
  EXPECT_EQ(line.Command("#AUTH nope"), (std::vector<std::string>{"#ACK", "#ERR 401 wrong token"}));
  EXPECT_EQ(line.Reply(), std::vector<std::string>{""}) << "the connection ends";

  EXPECT_EQ(Records().size(), 0u);
  httplib::Client good = Http(token);
  for (int i = 0; i < 200; ++i) {
    const httplib::Result started = good.Post("/api/parts", "{}", "application/json");
    ASSERT_TRUE(started);
    if (started->status == 202) break;
    ASSERT_EQ(started->status, 409) << started->body;  // still reading the boards' numbers
    std::this_thread::sleep_for(50ms);
  }
  LineClient authorized(m_ascii);
  EXPECT_EQ(authorized.Command("#AUTH " + token), (std::vector<std::string>{"#ACK", "#OK"}));
  EXPECT_EQ(authorized.Command("#RESULT").back(), "#OK 1 done");
  // The token is written nowhere.
  EXPECT_EQ(m_serve->Out().find(token), std::string::npos);
  EXPECT_EQ(m_serve->Err().find(token), std::string::npos);
}

// SIGTERM in the middle of the parts: each is cancelled as the Cancel button cancels it, the
// service ends within seconds, the store holds every part as cancelled, and the boards take the
// next run.
TEST_P(ServiceTest, SigtermCancelsThePartsAndLeavesTheBoardsUsable) {
  StartBoards(std::vector<sim::BoardOptions>(kBoards));
  Serve();
  WaitUntilIdle();
  EventStream stream(m_http, [](const std::vector<Json>& events) {
    int programming = 0;
    for (const Json& e : events) programming += e["event"] == "progress" ? 1 : 0;
    return programming >= kBoards;
  });
  ASSERT_EQ(Start(Json::object())->status, 202);
  stream.Join();
  const auto begin = std::chrono::steady_clock::now();
  ::kill(m_serve->pid(), SIGTERM);
  EXPECT_EQ(m_serve->Wait(), 0) << m_serve->Err();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  EXPECT_NE(m_serve->Out().find("stopped"), std::string::npos);
  const std::vector<LogRecord> records = Records();
  ASSERT_EQ(records.size(), static_cast<size_t>(kBoards));
  for (const LogRecord& r : records) EXPECT_EQ(r.result, PartResult::Cancelled) << r.status;
  EXPECT_EQ(OpenStore(m_address)->Numbers("line", Memory::Eeprom).size(), static_cast<size_t>(kBoards));
  for (const Store::NumberState& n : OpenStore(m_address)->Numbers("line", Memory::Eeprom)) EXPECT_EQ(n.state, "spoiled");

  Serve();
  WaitUntilIdle();
  const httplib::Result again = Start(Json::object());
  ASSERT_EQ(again->status, 202);
  EXPECT_EQ(WaitForJob(Json::parse(again->body)["job"])["state"], "done");
}

// With --units each part takes a row of the store's unit list: its chip holds the row's MAC
// address beside its number, and a part that leaves fewer rows than --units-warn is followed by a
// warning event from its board. One row for two boards: one part, one failure. A list that has
// run out refuses each part before its board is touched; a list not in the store refuses the
// start. units status and export with --json read back as the store holds the list.
using ServiceUnitsTest = ServiceTest;
TEST_P(ServiceUnitsTest, PartsTakeUnitRowsUntilTheListRunsOut) {
  // An EEPROM of 32 bytes counted from 7 in its bytes 0 to 3, room for a MAC address at 0x10.
  std::ofstream(m_dir / "units.bin", std::ios::binary) << std::string("\x00\x00\x00\x07", 4) << std::string(28, '\xFF');
  m_project = (m_dir / "units.qx2").string();
  std::ofstream(m_project) << "[Files]\nFlash=[Unspecified]\nEeprom=" << (m_dir / "units.bin").string()
                           << "\n[AutoProgram]\nAutoEepromProgram=1\nAutoEepromVerify=1\nAutoIncrement=1\n"
                              "AutoIncAddress=3\n[Device]\nDeviceNo=17\n";
  const std::vector<std::vector<uint8_t>> macs = {
      {0x02, 0xAA, 0, 0, 0, 1}, {0x02, 0xAA, 0, 0, 0, 2}, {0x02, 0xAA, 0, 0, 0, 3}};
  std::vector<std::vector<UnitField>> rows;
  for (const auto& mac : macs) rows.push_back({{Memory::Eeprom, 0x10, mac}});
  Open()->ImportUnits("macs", "macs.csv", rows);
  StartBoards(std::vector<sim::BoardOptions>(2));
  const auto chipEeprom = [this](int board) {
    return m_boards.at(static_cast<size_t>(board))->Inspect([](sim::BoardModel& m) {
      return dynamic_cast<sim::AvrTarget&>(m.target()).eeprom();
    });
  };

  const testing::ProcessResult unknown = testing::RunProcess(
      TORVU_CLI, {"--port", Port(0), "--project", m_project, "--store", m_address, "serve", "--units", "nope"}, {}, {Config()});
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_NE(unknown.err.find("no unit list named 'nope'"), std::string::npos) << unknown.err;

  Serve({"--units", "macs", "--units-warn", "2"});
  WaitUntilIdle();
  EventStream stream(m_http, [](const std::vector<Json>& events) {
    return std::count_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "job-result"; }) == 3;
  });
  const auto run = [this] {
    const httplib::Result started = Start(Json::object());
    EXPECT_TRUE(started && started->status == 202) << (started ? started->body : "no answer");
    const Json view = WaitForJob(started ? Json::parse(started->body)["job"].get<int64_t>() : 0);
    WaitUntilIdle();
    return view;
  };
  EXPECT_EQ(run()["state"], "done");
  const Json short1 = run();
  EXPECT_EQ(short1["state"], "failed");
  int done = 0;
  for (const Json& b : short1["boards"]) done += b["result"] == "done" ? 1 : 0;
  EXPECT_EQ(done, 1) << short1.dump();
  const std::vector<uint8_t> before[] = {chipEeprom(0), chipEeprom(1)};
  const Json runOut = run();
  EXPECT_EQ(runOut["state"], "failed");
  for (const Json& b : runOut["boards"]) {
    EXPECT_EQ(b["status"], "the unit list 'macs' has no unused row left; the board was not touched") << b.dump();
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(chipEeprom(i), before[i]) << Port(i);

  // Each chip holds the address and the number of its board's last record.
  const std::vector<LogRecord> records = Records();
  ASSERT_EQ(records.size(), 3u);
  std::map<std::string, const LogRecord*> last;
  std::map<int64_t, std::string> portOfRow;
  for (const LogRecord& r : records) {
    ASSERT_TRUE(r.unitRow && r.eepromSerial) << r.status;
    last[r.port] = &r;
    portOfRow[*r.unitRow] = r.port;
  }
  ASSERT_EQ(portOfRow.size(), 3u) << "a row went out twice";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(Port(i));
    ASSERT_EQ(last.count(Port(i)), 1u);
    const std::vector<uint8_t> chip = chipEeprom(i);
    EXPECT_EQ(std::vector<uint8_t>(chip.begin() + 0x10, chip.begin() + 0x16),
              macs.at(static_cast<size_t>(*last[Port(i)]->unitRow - 1)));
    EXPECT_EQ(static_cast<int64_t>(chip[3]), *last[Port(i)]->eepromSerial);
  }
  // Rows 2 and 3 left fewer than two: a warning each, from the board that took the row.
  std::vector<std::pair<std::string, std::string>> warnings;
  for (const Json& e : stream.Join()) {
    if (e["event"] == "warning") warnings.emplace_back(e["port"], e["text"]);
  }
  EXPECT_EQ(warnings, (std::vector<std::pair<std::string, std::string>>{
                          {portOfRow[2], "Unit list 'macs': 1 unused row(s) left"},
                          {portOfRow[3], "Unit list 'macs': 0 unused row(s) left"}}));

  // The list as JSON lines, each parsed back; the last line is the command's result.
  const auto jsonLines = [this](const std::vector<std::string>& args) {
    std::vector<std::string> all{"--store", m_address, "units"};
    all.insert(all.end(), args.begin(), args.end());
    const testing::ProcessResult got = testing::RunProcess(TORVU_CLI, all, {}, {Config()});
    EXPECT_EQ(got.exitStatus, 0) << got.err;
    std::vector<Json> lines;
    std::istringstream out(got.out);
    for (std::string line; std::getline(out, line);) lines.push_back(Json::parse(line));
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), (Json{{"event", "result"}, {"command", "units"}, {"exit", 0}}));
      lines.pop_back();
    }
    return lines;
  };
  EXPECT_EQ(jsonLines({"status", "macs", "--json"}),
            (std::vector<Json>{{{"event", "units"}, {"list", "macs"}, {"unused", 0}, {"reserved", 0}, {"used", 3},
                                {"spoiled", 0}, {"returned", 0}}}));
  const std::vector<Json> exported = jsonLines({"export", "macs", "--json"});
  const std::vector<UnitRow> held = Open()->Units("macs");
  ASSERT_EQ(exported.size(), held.size());
  for (size_t i = 0; i < held.size(); ++i) {
    const UnitRow& r = held[i];
    EXPECT_EQ(exported[i], (Json{{"event", "unit"}, {"row", r.row}, {"state", "used"}, {"part", "ATmega8/8A"},
                                 {"station", "st-1"}, {"port", portOfRow[r.row]}, {"time", r.time},
                                 {"serial", *r.serial}, {"log_id", *r.logId}, {"returned", 0},
                                 {"fields", UnitFieldsText({{Memory::Eeprom, 0x10, macs[i]}})}}));
  }
  const testing::ProcessResult both = testing::RunProcess(TORVU_CLI, {"--store", m_address, "units", "export", "macs", "--csv", "--json"});
  EXPECT_EQ(both.exitStatus, 2) << "--csv and --json together: " << both.err;
}

INSTANTIATE_TEST_SUITE_P(Store, ServiceUnitsTest, ::testing::Values(Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>&) { return "Postgres"; });

INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace torvu::production
