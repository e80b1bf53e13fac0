// The far end driven as the PC drives it, on a virtual clock: what it answers, when the
// carrier comes and goes, and what the service lets through.
#include <gtest/gtest.h>

#include <string>

#include "sim/far_end.h"

namespace tv::sim {
namespace {

struct Line {
  explicit Line(Personality p, Fault fault = Fault::NONE) : end(options(p, fault), defaultPageBook("BOURSE PLUS")) {
    received += end.toPc();
  }
  static FarEndOptions options(Personality p, Fault fault) {
    FarEndOptions o;
    o.personality = p;
    o.fault = fault;
    return o;
  }
  // Bytes leave the PC one millisecond apart, as at 9600 baud.
  void send(const std::string& bytes) {
    for (char c : bytes) {
      end.fromPc(static_cast<std::uint8_t>(c), now);
      now += 1;
      received += end.toPc();
    }
  }
  void wait(std::uint64_t ms) {
    now += ms;
    end.advance(now);
    received += end.toPc();
  }
  std::string take() { return std::exchange(received, {}); }
  bool saw(const std::string& text) const { return received.find(text) != std::string::npos; }

  FarEnd end;
  std::uint64_t now = 0;
  std::string received;
};

void connectHayes(Line& line) {
  line.send("\rATZ\r");
  line.send("ATB2\r");
  line.send("ATDP,3615\r");
  line.wait(2000);
  ASSERT_TRUE(line.saw("CONNECT")) << line.received;
  line.wait(4000);
  line.take();
}

void signOn(Line& line, const std::string& account = "TICKERVUE", const std::string& password = "K4QZ9TR2") {
  line.send(account + "\x13H");
  line.send(password + "\x13" "A");
}

TEST(Hayes, AnswersTheInitialisationCommandsOfEveryModel) {
  Line line(Personality::HAYES);
  for (const char* command : {"\rATZ\r", "ATB1\r", "ATB2\r", "ATL2\r", "ATB1\\N1N0S37=1\r", "ATZ\r", "AT??\r",
                              "at x1\r"}) {
    line.send(command);
    EXPECT_TRUE(line.saw("\r\nOK\r\n")) << command;
    line.take();
  }
  line.send("ATQUUX\r");
  EXPECT_TRUE(line.saw("ERROR"));
}

TEST(Hayes, EchoesCommandsAndIgnoresWhatIsNotACommand) {
  Line line(Personality::HAYES);
  line.send("hello\r");
  EXPECT_EQ(line.take(), "hello\r");
  line.send("ATE0\r");
  line.take();
  line.send("ATZ\r");
  EXPECT_EQ(line.take(), "\r\nOK\r\n");
  line.send("AT\r");
  EXPECT_EQ(line.take(), "AT\r\r\nOK\r\n") << "ATZ restored the echo";
}

TEST(Hayes, DiallingTheKioskConnectsAfterTheDialTime) {
  struct Case {
    const char* dial;
    bool connects;
  } cases[] = {{"ATDP,3615\r", true}, {"ATDP,0,3615\r", true}, {"ATDP0W13615\r", true}, {"ATDP,3614\r", false}};
  for (const auto& c : cases) {
    Line line(Personality::HAYES);
    line.send(c.dial);
    line.take();
    line.wait(1000);
    EXPECT_FALSE(line.end.carrier()) << c.dial;
    line.wait(1000);
    EXPECT_EQ(line.end.carrier(), c.connects) << c.dial;
    EXPECT_EQ(line.saw("CONNECT 1200"), c.connects) << c.dial;
    EXPECT_EQ(line.saw("NO CARRIER"), !c.connects) << c.dial;
  }
}

TEST(Hayes, TheServiceSpeaksOnlyAfterTheCarrierHasSettled) {
  Line line(Personality::HAYES);
  line.send("ATDP,3615\r");
  line.wait(2000);
  line.take();
  line.wait(3900);
  EXPECT_EQ(line.take(), "");
  line.wait(100);
  EXPECT_TRUE(line.saw("Code d'acc")) << "the sign-on form";
}

TEST(Hayes, EscapeNeedsGuardTimesOnBothSides) {
  Line line(Personality::HAYES);
  connectHayes(line);
  // No silence before: the pluses are data for the service, which echoes nothing of them
  // before the sign-on, and the modem stays online.
  line.send("X+++");
  line.wait(1500);
  EXPECT_FALSE(line.saw("OK"));
  EXPECT_FALSE(line.end.commandMode());
  // Silence before, then a byte too soon after: still data.
  line.wait(1000);
  line.send("+++");
  line.wait(500);
  line.send("A");
  line.wait(1500);
  EXPECT_FALSE(line.end.commandMode());
  // Silence on both sides: command mode, OK, the carrier kept until ATH.
  line.wait(1000);
  line.send("+++");
  line.wait(990);
  EXPECT_FALSE(line.end.commandMode());
  line.wait(20);
  EXPECT_TRUE(line.saw("\r\nOK\r\n"));
  EXPECT_TRUE(line.end.carrier());
  line.take();
  line.send("ATH\r");
  EXPECT_TRUE(line.saw("OK"));
  EXPECT_FALSE(line.end.carrier());
}

TEST(Hayes, FarEndDroppingAndDtrDroppingEndTheCall) {
  {
    Line line(Personality::HAYES);
    connectHayes(line);
    signOn(line);
    line.take();
    line.send("\x13I");
    EXPECT_TRUE(line.saw("\x13\x59")) << "Connexion/Fin ends with SEP 59h";
    EXPECT_TRUE(line.saw("NO CARRIER"));
    EXPECT_FALSE(line.end.carrier());
    EXPECT_TRUE(line.end.commandMode());
  }
  {
    Line line(Personality::HAYES);
    connectHayes(line);
    line.end.setDtr(false, line.now);
    line.received += line.end.toPc();
    EXPECT_FALSE(line.end.carrier());
    EXPECT_TRUE(line.saw("NO CARRIER"));
    line.take();
    line.send("ATZ\r");
    EXPECT_EQ(line.take(), "") << "DTR low: the modem does not listen";
    line.end.setDtr(true, line.now);
    line.send("ATZ\r");
    EXPECT_TRUE(line.saw("OK"));
  }
}

TEST(Service, SignOnEchoesTheAccountHidesThePasswordAndShowsTheTitle) {
  Line line(Personality::HAYES);
  connectHayes(line);
  line.send("TICKERVUE\x13H");
  EXPECT_TRUE(line.saw("TICKERVUE"));
  line.take();
  line.send("K4QZ9TR2\x13" "A");
  std::string answer = line.take();
  EXPECT_EQ(answer.find("K4QZ9TR2"), std::string::npos);
  EXPECT_EQ(answer.substr(0, 8), "********");
  EXPECT_NE(answer.find("BOURSE PLUS"), std::string::npos);
  EXPECT_TRUE(line.end.service()->signedOn());
}

TEST(Service, ASignOnTypedBeforeTheFormCameIsKept) {
  // A PC that sees carrier from its own line (a pty, TCP) signs on as soon as CONNECT came.
  Line line(Personality::HAYES);
  line.send("ATDP,3615\r");
  line.wait(2000);
  line.wait(1000);
  line.send("TICKERVUE\x13H");
  line.wait(3000);
  EXPECT_TRUE(line.saw("Code d'acc")) << "the form came meanwhile";
  line.take();
  line.send("K4QZ9TR2\x13" "A");
  EXPECT_EQ(line.received.find("K4QZ9TR2"), std::string::npos) << "the password is never echoed";
  EXPECT_TRUE(line.saw("BOURSE PLUS"));
}

TEST(Service, AWrongPasswordOrTheFaultRefusesTheSignOn) {
  {
    Line line(Personality::HAYES);
    connectHayes(line);
    signOn(line, "TICKERVUE", "WRONG123");
    EXPECT_FALSE(line.saw("BOURSE PLUS"));
    EXPECT_TRUE(line.saw("incorrect"));
    // The form starts again; the right password now gets in.
    signOn(line);
    EXPECT_TRUE(line.saw("BOURSE PLUS"));
  }
  {
    Line line(Personality::HAYES, Fault::BAD_SIGN_ON);
    connectHayes(line);
    signOn(line);
    EXPECT_TRUE(line.saw("TICKERVUE"));
    EXPECT_FALSE(line.saw("BOURSE PLUS"));
  }
}

TEST(Service, PagesAnswerChoicesAndFunctionKeys) {
  Line line(Personality::HAYES);
  connectHayes(line);
  signOn(line);
  const QuotesService& service = *line.end.service();
  struct Step {
    const char* keys;
    const char* page;
    const char* shows;
  } steps[] = {
      {"1\x13" "A", "ACTIONS 1", "ACCOR"},
      {"\x13H", "ACTIONS 2", "PEUGEOT"},
      {"\x13H", "ACTIONS 2", "Pas de page suivante"},
      {"\x13" "B", "ACTIONS 1", "ACCOR"},
      {"\x13" "C", "ACTIONS 1", "ACCOR"},
      {"\x13" "F", "SOMMAIRE", "BOURSE PLUS"},
      {"9\x13" "A", "SOMMAIRE", "Choix non valable"},
      {"29\x13G\x13" "A", "INDICES", "CAC 40"},
      {"\x13" "D", "GUIDE", "AIDE"},
  };
  for (const auto& s : steps) {
    line.take();
    line.send(s.keys);
    EXPECT_EQ(service.currentPage(), s.page) << s.keys;
    EXPECT_TRUE(line.saw(s.shows)) << s.keys << ": " << line.received;
  }
}

TEST(Minitel, ObeysTheSwitchingCommandsAndIsConnectedByHand) {
  Line line(Personality::MINITEL);
  EXPECT_TRUE(line.saw("Code d'acc")) << "the user dialled by hand: the form is there at once";
  EXPECT_TRUE(line.end.carrier());
  line.take();
  line.send("\x1b\x3b\x60\x59\x51");
  EXPECT_FALSE(line.end.linkOn(0x59, 0x51));
  EXPECT_EQ(line.take(), "\x1b\x3b\x63\x59\x4d") << "status: every sender but 51h still on";
  line.send("\x1b\x3b\x60\x58\x52");
  line.take();
  signOn(line);
  EXPECT_TRUE(line.saw("BOURSE PLUS"));
  line.send("\x1b\x3b\x61\x58\x52");
  EXPECT_TRUE(line.end.linkOn(0x58, 0x52));
  // Connexion/Fin ends the session; the next protocol command is the user dialling again.
  line.take();
  line.send("\x13I");
  EXPECT_TRUE(line.saw("\x13\x59"));
  EXPECT_EQ(line.end.service(), nullptr);
  line.send("\x13I");
  line.take();
  line.send("\x1b\x3b\x60\x59\x51");
  EXPECT_TRUE(line.saw("Code d'acc"));
}

struct Pulses {
  Line& line;
  void digit(int n) {
    for (int i = 0; i < n; ++i) {
      line.end.setHookClosed(false, line.now);
      line.wait(66);
      line.end.setHookClosed(true, line.now);
      line.wait(33);
    }
    line.wait(900);
  }
};

TEST(PhoneLine, PulsesAreCountedIntoDigitsAndTheKioskAnswers) {
  Line line(Personality::PHONE_LINE);
  line.end.setHookClosed(true, line.now);
  line.wait(3000);
  Pulses p{line};
  for (int d : {10, 3, 6, 1, 5}) p.digit(d);
  EXPECT_EQ(line.end.dialled(), "03615");
  EXPECT_FALSE(line.end.carrier());
  line.wait(2000);
  EXPECT_TRUE(line.end.carrier());
  line.wait(4000);
  EXPECT_TRUE(line.saw("Code d'acc"));
  signOn(line);
  EXPECT_TRUE(line.saw("BOURSE PLUS"));
  line.end.setHookClosed(false, line.now);
  line.wait(100);
  EXPECT_TRUE(line.end.carrier()) << "a brief opening is no hang-up";
  line.end.setHookClosed(true, line.now);
  line.end.setHookClosed(false, line.now);
  line.wait(300);
  EXPECT_FALSE(line.end.carrier());
}

TEST(PhoneLine, AnotherNumberOrTheFaultBringsNoCarrier) {
  for (Fault fault : {Fault::NONE, Fault::NO_CARRIER}) {
    Line line(Personality::PHONE_LINE, fault);
    line.end.setHookClosed(true, line.now);
    Pulses p{line};
    const std::string number = fault == Fault::NONE ? "3614" : "3615";
    for (char d : number) p.digit(d - '0');
    line.wait(10000);
    EXPECT_FALSE(line.end.carrier()) << faultName(fault);
  }
}

TEST(Faults, EachFaultShowsWhereThePcWouldSeeIt) {
  {
    Line line(Personality::HAYES, Fault::NO_AT_ANSWER);
    line.send("\rATZ\r");
    EXPECT_EQ(line.take(), "");
  }
  {
    Line line(Personality::HAYES, Fault::NO_CARRIER);
    line.send("ATDP,3615\r");
    line.wait(5000);
    EXPECT_TRUE(line.saw("NO CARRIER"));
    EXPECT_FALSE(line.end.carrier());
  }
  {
    Line line(Personality::HAYES, Fault::NO_SERVICE);
    line.send("ATDP,3615\r");
    line.wait(2000);
    EXPECT_TRUE(line.end.carrier());
    line.take();
    line.wait(30000);
    signOn(line);
    EXPECT_EQ(line.take(), "");
  }
  {
    Line line(Personality::HAYES, Fault::SILENCE);
    connectHayes(line);
    signOn(line);
    EXPECT_TRUE(line.saw("BOURSE PLUS"));
    line.take();
    line.send("1\x13" "A");
    EXPECT_EQ(line.take(), "");
  }
  {
    Line line(Personality::HAYES, Fault::GARBAGE);
    connectHayes(line);
    signOn(line);
    line.take();
    line.send("1\x13" "A");
    std::string page = line.take();
    EXPECT_GT(page.find("ACCOR"), 64u);
  }
  {
    Line line(Personality::HAYES, Fault::DROP_MID_PAGE);
    connectHayes(line);
    signOn(line);
    line.take();
    line.send("2\x13" "A");
    EXPECT_FALSE(line.end.carrier());
    EXPECT_TRUE(line.saw("NO CARRIER"));
    EXPECT_FALSE(line.saw("TOPIX")) << "the page's second half never came";
  }
}

TEST(Faults, NamesRoundTrip) {
  for (Fault f : {Fault::NONE, Fault::NO_AT_ANSWER, Fault::NO_CARRIER, Fault::NO_SERVICE, Fault::BAD_SIGN_ON,
                  Fault::SILENCE, Fault::GARBAGE, Fault::DROP_MID_PAGE})
    EXPECT_EQ(faultFromName(faultName(f)), f);
  EXPECT_EQ(faultFromName("tea"), std::nullopt);
}

}  // namespace
}  // namespace tv::sim
