#include "platform/host_line.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <string>

#include "tests/support/temp_directory.h"

namespace tv {
namespace {

std::string readAll(HostLine& line) {
  std::string got;
  std::uint8_t buffer[64];
  while (std::size_t n = line.read(buffer, sizeof buffer)) got.append(buffer, buffer + n);
  return got;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

TEST(SimSetting, NamesTheInProcessFarEndWithItsOptions) {
  TempDirectory dir;
  dir.write("t.ini", "[serial]\nCOM1 = sim\nCOM2 = sim:hayes,fault=no-carrier\n");
  std::string warnings;
  BuiltInSettings s = loadSettingsFile(dir / "t.ini", dir.path(), &warnings);
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(s.serialLines[0], (SerialLineSetting{SerialLineSetting::Kind::SIM, "", "", 0}));
  EXPECT_EQ(s.serialLines[1],
            (SerialLineSetting{SerialLineSetting::Kind::SIM, "hayes,fault=no-carrier", "", 0}));
}

TEST(InProcessCable, CarriesBytesControlsAndStatusBothWays) {
  auto [program, peer] = makeInProcessCable();
  ASSERT_TRUE(program->open(nullptr));
  EXPECT_FALSE(readable(program->readDescriptor()));

  peer->send("ATZ\r");
  EXPECT_TRUE(readable(program->readDescriptor()));
  EXPECT_EQ(readAll(*program), "ATZ\r");
  EXPECT_FALSE(readable(program->readDescriptor()));

  const std::uint8_t bytes[] = {'O', 'K'};
  EXPECT_EQ(program->write(bytes, 2), 2u);
  EXPECT_TRUE(readable(peer->readDescriptor()));
  std::uint8_t got[8];
  EXPECT_EQ(peer->receive(got, sizeof got), 2u);
  EXPECT_EQ(got[0], 'O');

  program->setModemControl({true, false});
  program->setFormat({9600, 8, 2, Parity::NONE});
  EXPECT_EQ(peer->modemControl(), (ModemControl{true, false}));
  EXPECT_EQ(peer->format(), (LineFormat{9600, 8, 2, Parity::NONE}));

  EXPECT_FALSE(program->modemStatus().carrier);
  peer->setModemStatus({true, true, true, false});
  EXPECT_TRUE(program->modemStatus().carrier);

  program->setHookClosed(true);
  program->setHookClosed(false);
  auto changes = peer->takeHookChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].closed);
  EXPECT_FALSE(changes[1].closed);
  EXPECT_TRUE(peer->takeHookChanges().empty());

  EXPECT_TRUE(peer->programAttached());
  program->close();
  EXPECT_FALSE(peer->programAttached());
  EXPECT_EQ(program->write(bytes, 2), 0u);
}

TEST(SimLine, IsWhatTheProgramRegisteredOrNothing) {
  SerialLineSetting sim{SerialLineSetting::Kind::SIM, "minitel", "", 0};
  clearInProcessLine();
  std::string error;
  EXPECT_FALSE(makeHostLine(sim)->open(&error));
  EXPECT_NE(error, "");

  std::string options;
  std::shared_ptr<InProcessPeer> far;
  registerInProcessLine([&](const std::string& o) {
    options = o;
    auto pair = makeInProcessCable();
    far = pair.peerEnd;
    return std::move(pair.programEnd);
  });
  auto line = makeHostLine(sim);
  EXPECT_TRUE(line->open(nullptr));
  EXPECT_EQ(options, "minitel");
  far->send("x");
  EXPECT_EQ(readAll(*line), "x");
  clearInProcessLine();
}

}  // namespace
}  // namespace tv
