// One visitor made of a handler per alternative: std::visit with it fails to compile when a
// variant gains an alternative that has no handler, so no message type goes unhandled unseen.
#pragma once

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang before 17 deduces no aggregate's template arguments by itself.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;
