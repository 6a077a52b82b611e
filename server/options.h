// The relay's command line: it has no settings, only the requests for its usage and version.
#pragma once

#include <optional>

// Answers `--help` and `--version` on standard output with exit code 0, and anything else with
// the usage on standard error and exit code 2; nullopt for an empty command line, which hosts.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);
