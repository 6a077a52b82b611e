#!/bin/sh
# The include check names every include of a library header in game and relay code, in any
# spelling the preprocessor takes, and passes the headers game code may include.
set -eu
export LC_ALL=C
check="$(dirname "$0")/check_includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/client/world" "$tree/server" "$tree/common"

cat >"$tree/client/world/game.cpp" <<'SOURCE'
#include <GL/gl.h>
#include <SDL.h>
#include "win32/windows.h"
  #  include <enet/enet.h>
// #include <AL/al.h>
#include <AL/alc.h>
#include "render/terminal.h"
#include <SDL2/SDL_video.h>
SOURCE
cat >"$tree/server/relay.h" <<'SOURCE'
#include <GL/glu.h>
#include "enet/enet.h"
#include <ncurses.h>
#include <curses.h>
#include <ft2build.h>
SOURCE
cat >"$tree/common/text.cpp" <<'SOURCE'
#include <fontconfig/fontconfig.h>
#include <X11/Xlib.h>
#include <string>
SOURCE

expected='client/world/game.cpp:2:#include <SDL.h>
client/world/game.cpp:4:  #  include <enet/enet.h>
client/world/game.cpp:6:#include <AL/alc.h>
client/world/game.cpp:8:#include <SDL2/SDL_video.h>
common/text.cpp:1:#include <fontconfig/fontconfig.h>
common/text.cpp:2:#include <X11/Xlib.h>
server/relay.h:2:#include "enet/enet.h"
server/relay.h:3:#include <ncurses.h>
server/relay.h:4:#include <curses.h>
server/relay.h:5:#include <ft2build.h>'

if reported=$("$check" "$tree" 2>/dev/null); then
    echo "the check passed a tree that includes library headers"
    exit 1
fi
reported=$(printf '%s\n' "$reported" | sort)
if [ "$reported" != "$expected" ]; then
    printf 'expected:\n%s\nreported:\n%s\n' "$expected" "$reported"
    exit 1
fi

rm -r "$tree/server" "$tree/common"
printf '#include <GL/gl.h>\n#include "win32/windows.h"\n' >"$tree/client/world/game.cpp"
if "$check" "$tree" >/dev/null 2>&1; then
    echo "the check passed a tree it could not read whole"
    exit 1
fi
mkdir "$tree/server" "$tree/common"
"$check" "$tree"
