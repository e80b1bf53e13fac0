/*
 * Checks the serial driver against modelled UARTs, from register writes up to bytes read by the
 * foreground. The tests observe it through the logged port writes, the interrupt mask and vectors,
 * the format and modem lines at the far end, and the receive ring. To receive, a port must be
 * opened and then enabled, in that order, or its bytes do not reach the ring. Bytes enter either
 * through hardware->receive, which runs the interrupt within the call, or from the far end through
 * a reader thread that has to be waited for. Each test builds its own rigs, so no vector or ring
 * content carries over.
 */
#include "reception/serial_driver.h"

#include <gtest/gtest.h>

#include "tests/reception/line_fixture.h"

namespace tv {
namespace {

void marker(void*) {}
int markerData;
// Stands for the handler found before the driver hooks its own. Its two addresses differ from the
// driver's, so a comparison shows which one is installed.
const InterruptVector DOS_VECTOR{&marker, &markerData};

// openPort's register writes, in order, for the line formats and speeds of the system.
TEST(SerialDriverOpen, WritesTheRegistersInOrder) {
  // The writes follow a fixed order: line control with bit 80h to reach the divisor, its high and
  // low byte, the format, the interrupt mask, modem control, interrupt enable. For 1200 baud the
  // divisor is 115200 / 1200 = 96 = 60h, and 7E1 is 02h + 08h + 10h = 1Ah. The masks A8h and B0h
  // are B8h with bit 10h or 08h cleared.
  struct Case {
    int port, speed, stop, data, parity;
    std::uint8_t irqVector, maskBit;
    std::vector<PortWrite> writes;
  };
  const std::vector<Case> cases = {
      // 7E1 at 1200 baud on COM1 (IRQ 4 at start-up)
      {0, 1, 1, 7, 1, 0x0C, 0x10,
       {{0x3FB, 0x80}, {0x3F9, 0x00}, {0x3F8, 0x60}, {0x3FB, 0x1A}, {0x21, 0xA8},
        {0x3FC, 0x0B}, {0x3F9, 0x01}}},
      // 8N2 at 75 baud on COM2 (IRQ 3): divisor 1536 is 06h 00h
      {1, 0, 2, 8, 2, 0x0B, 0x08,
       {{0x2FB, 0x80}, {0x2F9, 0x06}, {0x2F8, 0x00}, {0x2FB, 0x07}, {0x21, 0xB0},
        {0x2FC, 0x0B}, {0x2F9, 0x01}}},
      // 9600 baud is divisor 12; odd parity adds 08h
      {2, 4, 1, 7, 0, 0x0B, 0x08,
       {{0x373, 0x80}, {0x371, 0x00}, {0x370, 0x0C}, {0x373, 0x0A}, {0x21, 0xB0},
        {0x374, 0x0B}, {0x371, 0x01}}},
  };
  for (const Case& c : cases) {
    LineRig rig;
    rig.driver->openPort(c.port, c.speed, c.stop, c.data, c.parity);
    EXPECT_EQ(rig.bus->writes, c.writes) << "port " << c.port;
    EXPECT_EQ(rig.hardware->picMask() & c.maskBit, 0);
    // The vector carries the driver as its data, so this proves that this very instance is hooked.
    EXPECT_EQ(rig.hardware->vectors().get(c.irqVector).data, rig.driver.get());
    EXPECT_EQ(rig.clock.elapsedMs(), 10u);
  }
}

TEST(SerialDriverOpen, TheLineFollowsDivisorAndLineControl) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  EXPECT_EQ(rig.far[0]->format(), (LineFormat{1200, 7, 1, Parity::EVEN}));
  EXPECT_EQ(rig.far[0]->modemControl(), (ModemControl{true, true}));
  // A second open on the same port must replace speed, data bits, stop bits and parity together.
  rig.driver->openPort(0, 4, 2, 8, 2);
  EXPECT_EQ(rig.far[0]->format(), (LineFormat{9600, 8, 2, Parity::NONE}));
}

// With IRQ 7 the mask must stay as at start-up and no old vector may be marked as saved, or a
// later shutdown would restore one that was never taken.
TEST(SerialDriverOpen, AValueOtherThanIrq3Or4HooksAndUnmasksNothing) {
  LineRig rig;
  rig.driver->portIrq[0] = 7;
  rig.driver->openPort(0, 1, 1, 7, 1);
  EXPECT_EQ(rig.hardware->picMask(), PIC_MASK_AT_BOOT);
  EXPECT_FALSE(rig.driver->vectorSaved(VECTOR_IRQ3));
  EXPECT_FALSE(rig.driver->vectorSaved(VECTOR_IRQ4));
}

// The second open finds the driver's own handler in the vector. If it saved that one, shutdown
// would put the driver back instead of the earlier handler.
TEST(SerialDriverShutdown, OpeningTwiceThenExitingLeavesTheVectorOfBefore) {
  struct Case {
    std::uint8_t irq, vector, maskBit;
  };
  for (Case c : {Case{PORT_IRQ3, 0x0B, 0x08}, Case{PORT_IRQ4, 0x0C, 0x10}}) {
    LineRig rig;
    rig.hardware->vectors().set(c.vector, DOS_VECTOR);
    rig.driver->portIrq[1] = c.irq;
    // Shutdown takes no port argument, so the current port is set first; the writes expected at
    // 2FCh and 2F9h belong to this port.
    rig.driver->setCurrentPort(1);
    rig.driver->openPort(1, 1, 1, 7, 1);
    rig.driver->openPort(1, 1, 1, 7, 1);
    // Empties the log of the two opens, so that index 0 is the first write of the shutdown.
    rig.bus->writes.clear();
    rig.driver->shutdownSerialDriver();
    EXPECT_EQ(rig.hardware->vectors().get(c.vector), DOS_VECTOR);
    EXPECT_EQ(rig.hardware->picMask() & c.maskBit, c.maskBit);
    ASSERT_GE(rig.bus->writes.size(), 3u);
    EXPECT_EQ(rig.bus->writes[0], (PortWrite{0x2FC, 0x00}));
    EXPECT_EQ(rig.bus->writes[1], (PortWrite{0x2F9, 0x00}));
    EXPECT_EQ(rig.far[1]->modemControl(), (ModemControl{false, false}));
  }
}

TEST(SerialDriverShutdown, DoesNothingWhenNoVectorWasHooked) {
  LineRig rig;
  rig.driver->shutdownSerialDriver();
  EXPECT_TRUE(rig.bus->writes.empty());
}

TEST(SerialDriverReceive, BytesReachTheRingByInterruptOnlyWhileEnabled) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.hardware->receive(0, 'x');  // reception off: read from the UART and dropped
  EXPECT_EQ(rig.driver->waiting(), 0);
  rig.driver->setReceiveEnabled(0, true);
  // Counted after the dropped byte, so the two that follow must account for exactly two
  // acknowledgements; without one the controller would hold back later interrupts.
  const unsigned eoi = rig.hardware->endOfInterruptCount();
  rig.hardware->receive(0, 'a');
  rig.hardware->receive(0, 'b');
  EXPECT_EQ(rig.hardware->endOfInterruptCount(), eoi + 2);
  std::uint8_t byte = 0;
  ASSERT_TRUE(rig.driver->readByte(0, byte));
  EXPECT_EQ(byte, 'a');
  ASSERT_TRUE(rig.driver->readByte(0, byte));
  EXPECT_EQ(byte, 'b');
  EXPECT_FALSE(rig.driver->readByte(0, byte));
}

// Values 0 to 199 fill the ring and 200 is lost. Taking 0 makes room for EEh, while EFh is
// refused, so a full ring drops the new byte and leaves the old ones alone.
TEST(SerialDriverReceive, TheRingHolds200AndWrapsToIndexOne) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.driver->setReceiveEnabled(0, true);
  rig.driver->ring().reset();
  for (int i = 0; i < 201; ++i) rig.hardware->receive(0, static_cast<std::uint8_t>(i));
  EXPECT_EQ(rig.driver->waiting(), 200);  // the 201st is lost
  std::uint8_t byte = 0;
  ASSERT_TRUE(rig.driver->readByte(0, byte));
  EXPECT_EQ(byte, 0);
  rig.hardware->receive(0, 0xEE);  // after one read, one more fits
  rig.hardware->receive(0, 0xEF);
  EXPECT_EQ(rig.driver->waiting(), 200);
  EXPECT_EQ(rig.driver->ring().head(), 2);  // stored at index 1, next goes to 2
  for (int i = 1; i < 200; ++i) {
    ASSERT_TRUE(rig.driver->readByte(0, byte));
    EXPECT_EQ(byte, i);
  }
  ASSERT_TRUE(rig.driver->readByte(0, byte));
  EXPECT_EQ(byte, 0xEE);
  // 201 bytes were stored and 201 taken, so the tail ends where the head stands.
  EXPECT_EQ(rig.driver->ring().tail(), 2);
}

TEST(SerialDriverReceive, ReopeningEmptiesTheRing) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.driver->setReceiveEnabled(0, true);
  rig.hardware->receive(0, 'a');
  rig.driver->openPort(0, 1, 1, 7, 1);
  EXPECT_EQ(rig.driver->waiting(), 0);
}

TEST(SerialDriverReceive, BytesFromTheFarEndComeThroughTheReaderThread) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.driver->setReceiveEnabled(0, true);
  rig.far[0]->send("CONNECT");
  // The reader thread delivers in its own time; reading before all seven bytes are in could end
  // the loop early.
  ASSERT_TRUE(rig.waitRing(7));
  std::string got;
  std::uint8_t byte;
  while (rig.driver->readByte(0, byte)) got += static_cast<char>(byte);
  EXPECT_EQ(got, "CONNECT");
}

TEST(SerialDriverWrite, SendsToTheLineAndFailsWhenThereIsNone) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  EXPECT_TRUE(rig.driver->writeByte(0, 'A'));
  EXPECT_EQ(rig.farReceived(0), "A");

  // All the line pointers are null here: opening still works, while a write reports failure.
  std::array<std::unique_ptr<HostLine>, COM_PORT_COUNT> none;
  SerialHardware bare(std::move(none));
  VirtualClock clock;
  SerialDriver driver(bare, bare.vectors(), clock);
  driver.openPort(0, 1, 1, 7, 1);
  EXPECT_FALSE(driver.writeByte(0, 'A'));
  EXPECT_EQ(driver.lineStatus(0) & 0x8000, 0);  // and no carrier
}

TEST(SerialDriverStatus, ModemStatusHighLineStatusLow) {
  LineRig rig;
  rig.driver->openPort(0, 1, 1, 7, 1);
  rig.far[0]->setModemStatus({true, true, true, false});
  std::uint16_t status = rig.driver->lineStatus(0);
  // Of the high byte, 80h is carrier, 20h DSR and 10h CTS, together B0h; the ring indicator, 40h,
  // stays off.
  EXPECT_EQ(status & 0xF000, 0xB000);  // carrier, DSR, CTS
  EXPECT_NE(status & 0x0020, 0);       // transmitter empty
}

}  // namespace
}  // namespace tv
