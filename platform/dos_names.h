#pragma once
// Small rules about DOS file names shared by the start-up, the file selector and the tools.
#include "platform/cp437.h"

namespace tv {

// Whether the file name of a path already has an extension: before its last character it
// holds a "." that is not followed by another "." (a ".." pair is skipped). Only the last
// component counts, so "..\DATA", ".\DATA" and "C:\MY.DIR\DATA" have none; "DATA." has none
// either and gets a second dot.
bool hasExtension(Cp437View name);

// name + "." + extension when name has no extension, else name unchanged.
Cp437String withDefaultExtension(Cp437View name, Cp437View extension);

}  // namespace tv
