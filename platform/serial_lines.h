#pragma once
// The host backends of a COM port's line: a serial device through termios, a pty (ours or
// someone else's), a TCP videotex server, and a line that cannot be had.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_line.h"

namespace tv {

// A serial device: speed and format through termios, DTR/RTS and the modem inputs through
// its modem lines. A device that cannot report them (a pty given by path) shows carrier.
std::unique_ptr<HostLine> makeSerialDeviceLine(const std::string& path);
// A pty we make; description() is the path of its other side once open. Carrier while
// someone holds that side open.
std::unique_ptr<HostLine> makeOwnPtyLine();
// Someone else's pty (its /dev/pts/N side). Carrier while its owner holds the other side.
std::unique_ptr<HostLine> makePtyLine(const std::string& path);
// A TCP videotex server: connected on open and whenever DTR rises again, closed when DTR
// drops; carrier while connected.
std::unique_ptr<HostLine> makeTcpLine(const std::string& host, std::uint16_t port);
// A line that never opens, with the reason it gives.
std::unique_ptr<HostLine> makeUnavailableLine(const std::string& description,
                                              const std::string& reason);

}  // namespace tv
