/*
 * Settles the command line before any window or session exists: nothing given means host, a lone
 * known option is answered, and the rest is refused with the usage text.
 */
#include "options.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr char kUsage[] =
    "Usage: Pelterhub [--help | --version]\n"
    "\n"
    "Hosts the game relay on UDP port 6000 (all addresses) with 16 player slots.\n"
    "On a terminal it shows its log above an input line; a line entered there is\n"
    "broadcast to every player. Otherwise each log line goes to standard output,\n"
    "stamped with the local time unless that output is the journal, and each line\n"
    "read from standard input is broadcast.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    if (argc <= 1)
        return std::nullopt;
    std::string_view option = argv[1];
    bool known = option == "--help" || option == "--version";
    if (known && argc == 2) {
        if (option == "--help")
            std::fputs(kUsage, stdout);
        else
            std::printf("Pelterhub %s\n", PELTERHUB_VERSION);
        return 0;
    }
    // A known option gets here only with something after it, so that is what is named: for --help
    // x it is x, and for foo bar it is foo.
    std::fprintf(stderr, "Pelterhub: unexpected argument '%s'\n\n%s", argv[known ? 2 : 1], kUsage);
    return 2;
}
