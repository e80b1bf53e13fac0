// videotex-sim reached the ways the program reaches it: in-process through the host line's
// cable (on its own thread, in real time), and as the real program on a pty it makes and on
// a TCP port.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host_line.h"
#include "reception/page_parser.h"
#include "sim/in_process.h"
#include "sim/quote_source.h"
#include "sim/runner.h"
#include "tests/support/scratch_store.h"

// Handed to posix_spawn so that the program runs with the environment of the test.
extern char** environ;

namespace tv::sim {
namespace {

using namespace std::chrono_literals;

// Reads from the line until text has come or the time is up; everything read is kept.
bool readUntil(HostLine& line, std::string& got, const std::string& text, std::chrono::milliseconds limit = 3s) {
  // The text is looked for in everything kept so far, so it may arrive in pieces, and a call whose
  // text is already there returns without reading. The short poll keeps the time limit checked on
  // a silent line.
  auto end = std::chrono::steady_clock::now() + limit;
  while (got.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{line.readDescriptor(), POLLIN, 0};
    ::poll(&p, 1, 20);
    std::uint8_t buffer[512];
    // Empties the line before searching again; a read of 0 means nothing is waiting, not that the
    // line has closed.
    for (std::size_t n; (n = line.read(buffer, sizeof buffer)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
  }
  return true;
}

void write(HostLine& line, const std::string& bytes) {
  line.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Shortens the waits for dialling, the first page and the guard time, as these tests run in real
// time.
FarEndOptions quick(Personality p) {
  FarEndOptions o;
  o.personality = p;
  o.dialMs = 50;
  o.firstPageMs = 50;
  o.guardMs = 100;
  return o;
}

TEST(InProcess, AHayesModemOnTheCableAnswersDialsAndHangsUpOnDtr) {
  auto line = makeInProcessSimLine(quick(Personality::HAYES), defaultPageBook("BOURSE PLUS"));
  ASSERT_TRUE(line->open(nullptr));
  line->setModemControl({true, true});
  std::string got;
  write(*line, "\rATZ\r");
  EXPECT_TRUE(readUntil(*line, got, "OK")) << got;
  EXPECT_FALSE(line->modemStatus().carrier);
  write(*line, "ATDP,3615\r");
  EXPECT_TRUE(readUntil(*line, got, "Code d'acc")) << got;
  EXPECT_TRUE(line->modemStatus().carrier) << "the carrier rose with CONNECT, long before the page";
  // Emptied so that the next wait can be met only by what comes after the control lines drop.
  got.clear();
  line->setModemControl({false, false});
  EXPECT_TRUE(readUntil(*line, got, "NO CARRIER")) << got;
  // The far end's thread says NO CARRIER and lowers the carrier one after the other.
  for (int i = 0; i < 100 && line->modemStatus().carrier; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(line->modemStatus().carrier);
}

TEST(InProcess, ThePhoneLineCountsTheHookPulses) {
  auto line = makeInProcessSimLine(quick(Personality::PHONE_LINE), defaultPageBook("BOURSE PLUS"));
  ASSERT_TRUE(line->open(nullptr));
  line->setHookClosed(true);
  // Each digit is that many short openings of the hook, 10 ms open and 10 ms closed. The 350 ms
  // pause ends the digit; without it 3 and 6 would run together as nine pulses.
  for (int digit : {3, 6, 1, 5}) {
    for (int i = 0; i < digit; ++i) {
      line->setHookClosed(false);
      std::this_thread::sleep_for(10ms);
      line->setHookClosed(true);
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(350ms);
  }
  std::string got;
  EXPECT_TRUE(readUntil(*line, got, "Code d'acc")) << got;
  EXPECT_TRUE(line->modemStatus().carrier);
  line->setHookClosed(false);
  // Here the hook stays open far longer than the 10 ms of a pulse, so it counts as hanging up and
  // the carrier falls.
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(line->modemStatus().carrier);
}

// ZAREVA.PGM's `COM1 = sim` beside the demo's stock file: the service goes on from it; quotes
// named in the options come first.
TEST(InProcess, TheProgramsSimContinuesTheDemoFileBesideIt) {
  test::ScratchStore s("tv-sim-demo");
  s.build(test::daysOf({"21/12/26", "22/12/26"}), {{"ACCOR", {505, 512}}, {"BIC", {61.2, 60.8}}},
          "C:\\DEMO.BRS");
  ASSERT_EQ(s.store.closeStockFile(), OK);
  s.dir.write("quotes.csv", "date,ALSTOM\n23/12/26,18\n24/12/26,18.5\n");
  std::filesystem::path was = std::filesystem::current_path();
  // The simulator looks for DEMO.BRS in the current directory, and the CSV is named without a path
  // too, so the test moves to the scratch directory and goes back at the end.
  std::filesystem::current_path(s.dir.path());
  BuiltInSettings settings;
  registerVideotexSim(settings, [] { return 1; });
  ServedQuotes expected;
  std::string error;
  ASSERT_TRUE(continuedQuotes("DEMO.BRS", expected, error)) << error;
  // No options means going on from DEMO.BRS, from 22/12 to 23 and 24/12. The CSV holds those same
  // two days but another stock, so the lines show which source was used.
  for (const char* options : {"", "quotes=quotes.csv"}) {
    SerialLineSetting setting;
    setting.kind = SerialLineSetting::Kind::SIM;
    setting.device = options;
    auto line = makeHostLine(setting);
    ASSERT_TRUE(line->open(nullptr));
    std::string got;
    write(*line, "TICKERVUE\x13HK4QZ9TR2\x13" "A1\x13" "A");
    EXPECT_TRUE(readUntil(*line, got, "Fin des cours")) << got;
    PageParser parser;
    parser.feed(got);
    // US (1Fh) followed by row and column moves the cursor, which makes the parser finish the row
    // it is on. It is needed because readUntil may stop right after "Fin des cours", before the
    // service has sent anything further.
    parser.feed("\x1f\x41\x41");  // the page's last row completed
    if (*options == 0) {
      EXPECT_EQ(asBytes(parser.pageDateText()), "24/12/26");
      ASSERT_EQ(parser.lines().size(), 2u);
      EXPECT_EQ(asBytes(parser.lines()[1].name()), "BIC                 ");
      EXPECT_NEAR(parser.lines()[1].reference, expected.stocks[1].reference, 1e-9);
      EXPECT_NEAR(parser.lines()[1].latest, expected.stocks[1].latest, 1e-9);
    } else {
      ASSERT_EQ(parser.lines().size(), 1u);
      EXPECT_EQ(asBytes(parser.lines()[0].name()), "ALSTOM              ");
      EXPECT_EQ(parser.lines()[0].latest, 18.5);
    }
  }
  // makeHostLine is given only the setting, so the registered simulator is state shared by the
  // whole process, and it is taken out before other tests run.
  clearInProcessLine();
  std::filesystem::current_path(was);
}

// The real program, its first line of output read, stopped with SIGTERM at the end.
class SimProgram {
 public:
  // Runs the program with its standard output on a pipe and waits for its first line, which says
  // where it can be reached. Once the constructor returns, a test can open that path or port.
  explicit SimProgram(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), VIDEOTEX_SIM);
    std::vector<char*> argv;
    // The program name goes in before these pointers are taken, because inserting moves the
    // strings. args is a copy owned by this call, so the pointers hold until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VIDEOTEX_SIM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    EXPECT_GT(pid_, 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    // The parent's copy of the write end is closed just above, so a program that exits without a
    // word gives end of file at once and an empty firstLine. The limit of three seconds applies to
    // each byte, not to the line.
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 3000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') firstLine.push_back(c);
    ::close(out[0]);
  }
  // The exit status of a program that stops by itself.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Forgotten once reaped, so that the destructor doesn't signal a process number the system may
    // have given to another process.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~SimProgram() {
    if (pid_ > 0) stop();
  }
  // The exit status after SIGTERM: the program stops cleanly.
  int stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program killed by the signal gives -1, so the 0 the tests expect shows that it caught
    // SIGTERM and exited by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string firstLine;

 private:
  pid_t pid_ = -1;
};

// Returns what was read even when the time runs out or the other end closes, so callers must check
// the result for their text.
std::string readFd(int fd, const std::string& text) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + 3s;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void writeFd(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

TEST(Program, OnAPtyItSaysThePathAndServesWhoeverOpensIt) {
  SimProgram sim({"--pty", "--hayes"});
  ASSERT_EQ(sim.firstLine.rfind("/dev/pts/", 0), 0u) << sim.firstLine;
  for (int caller = 0; caller < 2; ++caller) {
    int fd = ::open(sim.firstLine.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode, or the terminal layer would echo bytes and turn carriage returns into line feeds,
    // and the exact comparison below would fail.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // Each caller finds a modem just reset, whatever the one before left it in.
    writeFd(fd, caller == 0 ? "ATE0\r" : "AT\r");
    std::string got = readFd(fd, "OK");
    EXPECT_EQ(got, caller == 0 ? "ATE0\r\r\nOK\r\n" : "AT\r\r\nOK\r\n");
    ::close(fd);
    // Leaves the program time to notice that the caller has gone and to reset the modem before the
    // next one opens the pty.
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(sim.stop(), 0);
}

TEST(Program, OnASerialDeviceItTalksAtTheLinesFormat) {
  // A pty's slave side is a tty the program can open as its device; we hold the master.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can't be opened until grantpt and unlockpt have been called, so both come
  // before the program starts.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Copied at once, because ptsname may return a buffer that its next call overwrites.
  std::string device = ptsname(master);
  termios t{};
  tcgetattr(master, &t);
  cfmakeraw(&t);
  tcsetattr(master, TCSANOW, &t);
  SimProgram sim({"--device", device, "--hayes", "--baud", "1200"});
  EXPECT_EQ(sim.firstLine, device);
  writeFd(master, "ATZ\r");
  EXPECT_NE(readFd(master, "OK").find("\r\nOK\r\n"), std::string::npos);
  EXPECT_EQ(sim.stop(), 0);
  ::close(master);
}

TEST(Program, OnATcpPortEachConnectionIsACall) {
  // Port 0 lets the system pick a free one, so tests can run side by side; the port is then read
  // from the line the program prints.
  SimProgram sim({"--listen", "0", "--minitel"});
  auto colon = sim.firstLine.find(':');
  ASSERT_NE(colon, std::string::npos) << sim.firstLine;
  EXPECT_EQ(sim.firstLine.substr(0, colon), "127.0.0.1");
  int port = std::stoi(sim.firstLine.substr(colon + 1));
  // Two calls, one after the other, on the same port: after a Connexion/Fin the program must go
  // back to accepting.
  for (int call = 0; call < 2; ++call) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_NE(readFd(fd, "Code d'acc").find("Code d'acc"), std::string::npos);
    writeFd(fd, "TICKERVUE\x13H" "K4QZ9TR2\x13" "A");
    EXPECT_NE(readFd(fd, "BOURSE PLUS").find("BOURSE PLUS"), std::string::npos);
    writeFd(fd, "\x13I");
    EXPECT_NE(readFd(fd, "\x13Y").find("\x13Y"), std::string::npos) << "Connexion/Fin ends with SEP 59h";
    ::close(fd);
  }
  EXPECT_EQ(sim.stop(), 0);
}

TEST(Program, WithQuotesItServesThemOnAPtyAsTheyWereGiven) {
  TempDirectory dir("tv-sim-quotes");
  dir.write("quotes.csv",
            "date,ACCOR,BIC,CAC 40 (PARIS)\n18/12/26,500,60,1830\n21/12/26,505,61.2,1835.65\n"
            "22/12/26,512,60.8,1845.2\n");
  SimProgram sim({"--pty", "--minitel", "--quotes", dir.file("quotes.csv"), "--layout", "1"});
  ASSERT_EQ(sim.firstLine.rfind("/dev/pts/", 0), 0u) << sim.firstLine;
  int fd = ::open(sim.firstLine.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  // Typed ahead, as a replayed command goes out: the service takes each key in turn.
  writeFd(fd, "TICKERVUE\x13HK4QZ9TR2\x13" "A1\x13" "A\x13I");
  std::string got = readFd(fd, "\x13\x59");
  ::close(fd);
  PageParser parser;
  parser.feed(got);
  EXPECT_TRUE(parser.serviceEnded());
  EXPECT_EQ(asBytes(parser.pageDateText()), "22/12/26");
  EXPECT_EQ(asBytes(parser.tradingDateText()), "21/12/26");
  ASSERT_EQ(parser.lines().size(), 3u) << got;
  // CAC 40 is the last column of the CSV but the first line received: index rows are placed ahead
  // of the stocks, which keep their order. The row of 18/12 isn't used, as only the last two dates
  // count.
  EXPECT_EQ(asBytes(parser.lines()[0].name()), "CAC 40 (PARIS)      ");
  EXPECT_NEAR(parser.lines()[0].latest, 1845.2, 1e-9);
  EXPECT_NEAR(parser.lines()[0].reference, 1835.65, 1e-9);
  EXPECT_EQ(asBytes(parser.lines()[1].name()), "ACCOR               ");
  EXPECT_EQ(parser.lines()[1].reference, 505);
  EXPECT_EQ(parser.lines()[1].latest, 512);
  EXPECT_NEAR(parser.lines()[2].reference, 61.2, 1e-9);
  EXPECT_NEAR(parser.lines()[2].latest, 60.8, 1e-9);
  EXPECT_EQ(sim.stop(), 0);
}

TEST(Program, QuotesItCannotReadStopItBeforeItServes) {
  TempDirectory dir("tv-sim-quotes");
  dir.write("bad.csv", "jour,A\n22/12/26,1\n");
  for (const std::string& file : {dir.file("bad.csv"), dir.file("none.csv")}) {
    SimProgram sim({"--pty", "--quotes", file});
    EXPECT_EQ(sim.firstLine, "");
    // wait() and not stop(), so no signal is sent: the status 1 has to be the program's own, for a
    // wrong header as for a missing file.
    EXPECT_EQ(sim.wait(), 1) << file;
  }
}

}  // namespace
}  // namespace tv::sim
