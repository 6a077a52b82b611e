// Standard input read as lines, without ever holding more than one bounded line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32::console {

class LineInput {
  public:
    // A line's bytes beyond this are dropped; the console's input line takes fewer anyway.
    static constexpr size_t kMaxLineBytes = 1024;

    // Adds bytes read and returns the lines they completed, without their CR LF or LF.
    std::vector<std::string> Feed(std::string_view bytes);
    // At the end of input: the last line if it had no line feed.
    std::vector<std::string> Finish();

  private:
    std::string partial_;
    bool started_ = false;
};

}  // namespace win32::console
