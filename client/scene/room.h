// The level: a 60 by 60 floor walled in on four sides, a crate in the middle and a black ring
// round the walls' tops, made of fifteen textured quads.
#pragma once

class Room {
  public:
    // Draws the level into the display list the caller has opened with glNewList(list,
    // GL_COMPILE) and closes afterwards. The quads are gone when Build returns; their texture
    // names stay valid for the list.
    void Build();
};
