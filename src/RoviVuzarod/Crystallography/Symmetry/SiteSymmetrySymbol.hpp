// Site-symmetry symbol of a site as the symmetry library writes it (1, -1, 2/m, m.., -3m).
#pragma once

#include <string>
#include <utility>

namespace RoviVuzarod::Crystallography::Symmetry {

class SiteSymmetrySymbol {
public:
    // Empty: not set.
    SiteSymmetrySymbol() = default;
    // Taken as it is, without validation.
    SiteSymmetrySymbol(std::string text) : text(std::move(text)) {}
    SiteSymmetrySymbol(const char* text) : text(text) {}
    SiteSymmetrySymbol(const SiteSymmetrySymbol&) = default;
    SiteSymmetrySymbol(SiteSymmetrySymbol&&) noexcept = default;
    SiteSymmetrySymbol& operator=(const SiteSymmetrySymbol&) = default;
    SiteSymmetrySymbol& operator=(SiteSymmetrySymbol&&) noexcept = default;
    virtual ~SiteSymmetrySymbol() = default;

    const std::string& getText() const noexcept { return text; }
    const std::string& toString() const noexcept { return text; }
    operator std::string() const { return text; }
    bool isEmpty() const noexcept { return text.empty(); }

    friend bool operator==(const SiteSymmetrySymbol& left, const SiteSymmetrySymbol& right) noexcept {
        return left.text == right.text;
    }

private:
    std::string text;
};

}  // namespace RoviVuzarod::Crystallography::Symmetry
