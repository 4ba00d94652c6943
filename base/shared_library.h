#pragma once
// A library opened when it is first needed instead of linked: every linked library is loaded and
// bound before main() runs, before the window can appear. Used for the libraries only the sound
// side needs, which starts after the window's first paint.

#include <dlfcn.h>

#include <bit>

namespace selvio {

// By the library's stable name, as its runtime package installs it; null when it is not
// installed. Never closed: threads the library started run its code until the program ends.
inline void* openSharedLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Sets function to the library's function of that name; false when the library lacks it.
template <class Function>
bool resolve(void* library, const char* name, Function& function) {
    function = std::bit_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace selvio
