#!/bin/sh
# Refuses game and relay sources that include a header of the libraries under the stand-ins:
# only platform/ may use SDL2, ENet, OpenAL, FreeType, fontconfig, ncurses or Xlib. SDL2's and
# FreeType's headers are off the default include path, so the compiler refuses those already;
# the others sit in /usr/include, where only this check sees them.
#   check_includes.sh SOURCE_ROOT   checks SOURCE_ROOT/client, server and common
# Prints each offending include as FILE:LINE: TEXT and exits 1 when there is one.
set -eu
cd "$1"
library='SDL|enet/|AL/|ft2build\.h|freetype2?/|fontconfig/|n?curses\.h|ncursesw?/|term\.h|X11/'
status=0
found=$(grep -rnIE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($library)" \
    client server common) || status=$?
# grep says 1 when nothing matched; more is an unreadable tree, which must not pass.
[ "$status" -le 1 ] || exit 2
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "game and relay code calls the stand-ins in platform/, not the libraries beneath them" >&2
    exit 1
fi
