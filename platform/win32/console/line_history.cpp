/*
 * Walks a copy of the stored lines, with the unfinished text as its last entry, so edits made
 * while walking leave the history itself alone.
 */
#include "win32/console/line_history.h"

namespace win32::console {

void LineHistory::Enter(const std::string& line) {
    EndWalk();
    if (line.empty() || (!lines_.empty() && lines_.back() == line))
        return;
    lines_.push_back(line);
    if (lines_.size() > kMaxLines)
        lines_.pop_front();
}

bool LineHistory::Older(std::string& text) {
    if (walk_.empty()) {
        if (lines_.empty())
            return false;
        walk_.assign(lines_.begin(), lines_.end());
        walk_.push_back(text);
        at_ = walk_.size() - 1;
    }
    if (at_ == 0)
        return false;
    // With "a" and "b" stored and "x" typed, "x" is kept in entry 2 and "b" shown from entry 1.
    walk_[at_].swap(text);
    text = walk_[--at_];
    return true;
}

bool LineHistory::Newer(std::string& text) {
    if (walk_.empty() || at_ + 1 == walk_.size())
        return false;
    walk_[at_].swap(text);
    text = walk_[++at_];
    return true;
}

void LineHistory::EndWalk() {
    walk_.clear();
    at_ = 0;
}

}  // namespace win32::console
