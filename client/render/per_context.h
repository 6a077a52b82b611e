// Objects that belong to one GL context: GL names die with the context that made them.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "wgl/wgl.h"

// The one T of the GL context current on the calling thread.
template <typename T>
class PerContext {
  public:
    // The context's T, made if nobody holds one. Hold it from after the context is made until
    // before it is destroyed: a context made later may come at the same address.
    static std::shared_ptr<T> Hold() {
        Table& table = TheTable();
        std::lock_guard lock(table.mutex);
        std::weak_ptr<T>& entry = table.held[wglGetCurrentContext()];
        std::shared_ptr<T> held = entry.lock();
        if (held == nullptr) {
            held = std::make_shared<T>();
            entry = held;
        }
        return held;
    }

    // The context's T while something holds it; otherwise one T for the whole process, for
    // programs that make one context and hold nothing.
    static std::shared_ptr<T> Current() {
        Table& table = TheTable();
        {
            std::lock_guard lock(table.mutex);
            auto entry = table.held.find(wglGetCurrentContext());
            if (entry != table.held.end())
                if (std::shared_ptr<T> held = entry->second.lock())
                    return held;
        }
        static T unheld;
        return std::shared_ptr<T>(std::shared_ptr<T>(), &unheld);
    }

  private:
    struct Table {
        std::mutex mutex;
        std::unordered_map<HGLRC, std::weak_ptr<T>> held;
    };
    static Table& TheTable() {
        static Table table;
        return table;
    }
};
