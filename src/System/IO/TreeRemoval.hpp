// The removal behind Directory::removeAll: a tree of any depth with a fixed amount of stack and descriptors.
#pragma once

#include <system_error>

namespace System::IO::TreeRemoval {

// Removes the entry name of the directory open at parent and, when it is a directory, everything below it; the
// guarantees are those of Directory::removeAll. Failures are kept in error, the first one only; nothing is
// allocated.
void removeAt(int parent, const char* name, std::error_code& error) noexcept;

}  // namespace System::IO::TreeRemoval
