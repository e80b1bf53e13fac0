#pragma once
// tickervue-util sees the drives ZAREVA.PGM would see if it were started in the same
// directory: C: is the current directory unless the settings' [drives] map it elsewhere, and
// the other letters come from there too. So a portfolio made in the program, which names its
// stock files "C:\COTES.BRS", is read by the tool as the program reads it. A host path given
// on the command line becomes the DOS path of the drive that holds it.
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_files.h"

namespace tv::util {

// Reads the settings file as ZAREVA.PGM does (its warnings go to standard error) and maps the
// drives on files. False, with the French reason in problem, when the current directory
// cannot be read.
bool mapProgramDrives(DosFileSystem& files, std::string& problem);

// The DOS path of a host path; nothing when no drive holds it or its name cannot be written
// on one, with the French reason, which names the path, in problem.
std::optional<Cp437String> dosPathOfHost(const DosFileSystem& files, const std::string& hostPath,
                                         std::string& problem);

}  // namespace tv::util
