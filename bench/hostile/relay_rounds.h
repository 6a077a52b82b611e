// The relay under each cheap attack against the same relay at rest, good bots playing
// throughout: its peak memory and the bots' lost deliveries; and a newcomer's join time while
// an attack aims at the newcomers' places, against the same relay idle. Prints their rows.
#pragma once

#include <string>

void MeasureRelay(const std::string& relayBinary);
