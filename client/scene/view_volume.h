// What the current projection and modelview matrices let be seen: a ball wholly outside draws
// no pixel, so it need not be drawn at all.
#pragma once

class ViewVolume {
  public:
    // The volume of the matrices as they are now, in the coordinates the modelview matrix takes.
    ViewVolume();

    // False only where the ball lies wholly outside, with a margin for rounding.
    bool MaySee(const float centre[3], float radius) const;

  private:
    double planes_[6][4];  // unit normals pointing inwards
};
