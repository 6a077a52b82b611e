// The real game joined to a hostile server, a raw ENet server that welcomes it and then sends
// commands its ENet must hold, against the same game joined to the real relay for the same
// time; and a junk flood at the game's own UDP port against the same game at rest. Its peak
// memory, and whether it left the hostile session or kept its session and ran on. Prints their
// rows.
#pragma once

#include <string>

void MeasureGame(const std::string& relayBinary, const std::string& gameBinary);
