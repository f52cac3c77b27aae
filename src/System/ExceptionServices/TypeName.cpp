/*
 * Turns run-time type information into readable type names by demangling the ABI name and
 * rewriting it in one left-to-right pass. The pass splits the text into words and punctuation:
 * user types gain a class or struct prefix, while built-in words and numbers stay without one. For
 * example, "Foo<unsigned short, 3u>" becomes "class Foo<unsigned short,3>".
 */
#include "System/ExceptionServices/TypeName.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string_view>

namespace System::ExceptionServices {

namespace {

// Types declared as structures; every other user type is written as a class.
constexpr std::array<std::string_view, 1> structTypes = {"DynamicAtom"};

constexpr std::array<std::string_view, 10> builtinWords = {"bool",   "char",     "short", "int",    "long",
                                                           "signed", "unsigned", "float", "double", "void"};

// The colon counts, so "System::IO::File" is one word and gets one prefix. The cast is needed
// because std::isalnum is undefined for negative char values.
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':'; }

// Only the part after the last "::" is compared, so the namespace does not matter:
// "A::DynamicAtom" matches too.
bool isStruct(std::string_view qualifiedName) {
    const auto pos = qualifiedName.rfind("::");
    const std::string_view last = pos == std::string_view::npos ? qualifiedName : qualifiedName.substr(pos + 2);
    for (const auto name : structTypes) {
        if (last == name) return true;
    }
    return false;
}

bool isBuiltin(std::string_view word) {
    for (const auto b : builtinWords) {
        if (word == b) return true;
    }
    return false;
}

// Rewrites a demangled name into the report form.
std::string rewrite(std::string_view demangled) {
    std::string out;
    out.reserve(demangled.size() + 16);
    std::size_t i = 0;
    while (i < demangled.size()) {
        const char c = demangled[i];
        if (c == ' ') {
            ++i;
            // Keep blanks only between words of a built-in type ("unsigned short").
            if (!out.empty() && isIdentifierChar(out.back()) && i < demangled.size() &&
                isIdentifierChar(demangled[i])) {
                out.push_back(' ');
            }
            continue;
        }
        if (c == '(') {
            // A cast in front of a non-type argument, e.g. "(unsigned short)3": drop it.
            const auto close = demangled.find(')', i);
            // Without a closing parenthesis the "(" is copied as punctuation below.
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        if (!isIdentifierChar(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < demangled.size() && isIdentifierChar(demangled[j])) ++j;
        std::string_view word = demangled.substr(i, j - i);
        if (std::isdigit(static_cast<unsigned char>(word.front())) != 0 || word.front() == '-') {
            // Strips the literal suffix one letter at a time from the end: "3ul" becomes "3u",
            // then "3".
            while (!word.empty() &&
                   (word.back() == 'u' || word.back() == 'l' || word.back() == 'U' || word.back() == 'L')) {
                word.remove_suffix(1);
            }
            out.append(word);
        } else if (isBuiltin(word)) {
            out.append(word);
        } else {
            out.append(isStruct(word) ? "struct " : "class ");
            out.append(word);
        }
        i = j;
    }
    return out;
}

}  // namespace

std::string getTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free. The buffer must live until
    // rewrite returns, which reads it through a view and builds its own string.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    // A name that cannot be demangled is still reported, in its mangled form.
    if (status != 0 || !demangled) {
        return std::string("class ") + type.name();
    }
    return rewrite(demangled.get());
}

}  // namespace System::ExceptionServices
