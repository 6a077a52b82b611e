/*
 * Splits a byte stream into lines across reads: an unfinished line waits in partial_ until a later
 * Feed brings its line feed or Finish hands it out.
 */
#include "win32/console/line_input.h"

namespace win32::console {

std::vector<std::string> LineInput::Feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\n') {
            // The carriage return may have come with an earlier Feed, so it is looked for in
            // partial_.
            if (!partial_.empty() && partial_.back() == '\r')
                partial_.pop_back();
            lines.push_back(std::move(partial_));
            partial_.clear();
            started_ = false;
        } else {
            started_ = true;
            if (partial_.size() < kMaxLineBytes)
                partial_ += c;
        }
    }
    return lines;
}

std::vector<std::string> LineInput::Finish() {
    std::vector<std::string> lines;
    if (started_)
        lines.push_back(std::move(partial_));
    partial_.clear();
    started_ = false;
    return lines;
}

}  // namespace win32::console
