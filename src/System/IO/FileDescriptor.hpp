// An open file descriptor that is closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace System::IO {

class FileDescriptor final {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int number) : number(number) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : number(other.number) { other.number = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            number = other.number;
            other.number = -1;
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return number; }
    bool isOpen() const { return number >= 0; }
    // Closes now; false when the close reports a failure (a write that the file system failed late).
    bool close() {
        const int closed = number;
        number = -1;
        return closed < 0 || ::close(closed) == 0;
    }

private:
    void reset() {
        if (number >= 0) {
            ::close(number);
            number = -1;
        }
    }

    int number = -1;
};

}  // namespace System::IO
