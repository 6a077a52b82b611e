// The relay's presenter: its window on the console, with the predefined "LISTBOX" and "EDIT"
// classes. A program calls this once, before it makes its first window.
#pragma once

namespace win32::console {

void InstallPresenter();

}  // namespace win32::console
