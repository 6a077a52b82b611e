// The lines entered on an input line, walked back and forth as a shell's history is: the line
// being typed waits at the newest end, and a recalled line keeps its edits until the next Enter,
// which enters it as edited.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace win32::console {

class LineHistory {
  public:
    static constexpr size_t kMaxLines = 100;

    // Keeps an entered line, unless it is empty or repeats the newest; ends a walk.
    void Enter(const std::string& line);
    // Replace `text` with the line before (or after) it in the walk, keeping `text` as that
    // line's edit; false, changing nothing, at the walk's end.
    bool Older(std::string& text);
    bool Newer(std::string& text);
    // The text was replaced from outside the walk.
    void EndWalk();

  private:
    std::deque<std::string> lines_;
    std::vector<std::string> walk_;  // while walking: the lines and the typed one, as edited
    size_t at_ = 0;
};

}  // namespace win32::console
