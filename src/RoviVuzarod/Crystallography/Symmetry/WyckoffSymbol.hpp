// Wyckoff letter of a site.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace RoviVuzarod::Crystallography::Symmetry {

class WyckoffSymbol {
public:
    // Empty: not set.
    WyckoffSymbol() = default;
    // One ASCII letter, either case; anything else throws ArgumentOutOfRangeException.
    WyckoffSymbol(std::string_view text);
    WyckoffSymbol(const std::string& text) : WyckoffSymbol(std::string_view(text)) {}
    WyckoffSymbol(const char* text) : WyckoffSymbol(std::string_view(text)) {}
    // The letter of a Wyckoff index counted from 0 (toSpaceGroupSymbol).
    WyckoffSymbol(int index);
    WyckoffSymbol(const WyckoffSymbol&) = default;
    WyckoffSymbol(WyckoffSymbol&&) noexcept = default;
    WyckoffSymbol& operator=(const WyckoffSymbol&) = default;
    WyckoffSymbol& operator=(WyckoffSymbol&&) noexcept = default;
    virtual ~WyckoffSymbol() = default;

    // 0 to 25 give "a" to "z"; 26, used only by space group 47, gives "A".
    static std::string toSpaceGroupSymbol(std::uint16_t index);

    // The letter; an empty symbol throws MemberAccessException.
    operator std::string() const;
    std::string toString() const { return static_cast<std::string>(*this); }
    bool isEmpty() const noexcept { return text.empty(); }

    friend bool operator==(const WyckoffSymbol& left, const WyckoffSymbol& right) noexcept {
        return left.text == right.text;
    }

private:
    std::string text;
};

}  // namespace RoviVuzarod::Crystallography::Symmetry
