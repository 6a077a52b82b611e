// The calling thread inside a named network namespace (/run/netns/NAME) for the scope's life:
// sockets it opens, and threads and processes it starts, meanwhile belong to that namespace.
#pragma once

#include <string>

namespace netbed {

class NamespaceScope {
  public:
    explicit NamespaceScope(const std::string& name);
    ~NamespaceScope();
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;

    bool Entered() const { return entered_; }

  private:
    int home_ = -1;
    bool entered_ = false;
};

}  // namespace netbed
