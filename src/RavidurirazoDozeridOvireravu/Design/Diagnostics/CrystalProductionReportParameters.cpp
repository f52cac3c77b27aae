/*
 * Turns the settings block of the parameter file into checked values. The work folder comes first
 * because the designed-crystals folder is derived from it; the output switches, the symmetry
 * precision and the space group range follow, and the record parameters are read last from the
 * same block. An optional entry that is not read keeps its default, while a bad value throws and
 * leaves the object with only what was set up to then.
 */
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReportParameters.hpp"

#include <string>
#include <utility>

#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

namespace fs = std::filesystem;
using System::IO::InvalidFileException;

void CrystalProductionReportParameters::initialize(const System::IO::StreamReader& parameters,
                                                   std::uint16_t processIndex) {
    *this = CrystalProductionReportParameters();
    const System::IO::StreamReader settings = parameters.getListBlock("&", settingsBlockName);

    fs::path workFolder;
    if (!settings.tryReadPathValue("Work.Folder.Path", workFolder)) {
        throw InvalidFileException(typeid(*this), "initialize", "Could not read Designed.Crystals.Directory.Path.");
    }
    // The work folder has to be there already; only the folder below it is created here.
    if (!System::IO::Directory::exists(workFolder)) {
        throw System::IO::DirectoryNotFoundException(typeid(*this), "initialize",
                                                     "Could not find the directory corresponding to Work.Folder.Path.");
    }
    designedCrystalsFolderPath = workFolder / designedCrystalsFolderName;
    // The other processes only derive the path. The reporter refuses a folder that does not exist,
    // so process 0 has to get past this point before another process hands its parameters to a
    // reporter.
    if (processIndex == 0) {
        System::IO::Directory::createDirectory(designedCrystalsFolderPath, System::IO::CreateOption::keepExisting);
    }

    std::string token;
    if (settings.tryReadTextValue("Infeasible.Crystal.Data.Outputs", token)) {
        infeasibleCrystalDataOutputs = toDataNecessity(token, "Infeasible.Crystal.Data.Output");
    }
    if (settings.tryReadTextValue("Exceptional.Crystal.Data.Outputs", token)) {
        exceptionalCrystalDataOutputs = toDataNecessity(token, "Exceptional.Crystal.Data.Output");
    }

    double precision = 0.0;
    if (settings.tryReadRealValue("Space.Group.Precision", precision)) {
        // The file gives angstrom and the field holds bohr: an entry of 0.7 is stored as about
        // 1.3228, the same as the default. The conversion keeps the sign, so the later check can
        // test the stored value.
        spaceGroupPrecision = System::Units::angstromToBohr(precision);
    }

    std::pair<std::uint16_t, std::uint16_t> range;
    if (settings.tryReadUInt16PairValue("Feasible.Space.Group.Number.Range", range)) {
        // The three tests together leave 1 <= minimum <= maximum <= 230. The pair 5, 3 fails here,
        // 0, 5 fails the second test and 5, 231 the third; since the order is already known,
        // bounding the maximum bounds the minimum too. Equal numbers are accepted and admit a
        // single space group.
        if (range.second < range.first) {
            throw InvalidFileException(typeid(*this), "initialize",
                                       "Maximum feasible space group number is less than the minimum.");
        }
        if (range.first == 0) {
            throw InvalidFileException(typeid(*this), "initialize",
                                       "Minimum feasible space group number is less than one.");
        }
        if (range.second > 230) {
            throw InvalidFileException(typeid(*this), "initialize",
                                       "Maximum feasible space group number is more than 230.");
        }
        minimumSpaceGroupNumber = SpaceGroupNumber(range.first);
        maximumSpaceGroupNumber = SpaceGroupNumber(range.second);
    }

    recordParameters.initialize(settings, processIndex);
    // Runs whether or not a precision was read; the default passes.
    validateInitializedValues();
}

void CrystalProductionReportParameters::validateInitializedValues() const {
    if (spaceGroupPrecision < 0.0) {
        throw InvalidFileException(typeid(*this), "validateInitializedValues",
                                   "\"Space.Group.Precision\" is less than zero.");
    }
    // A precision of zero would fail every structure's symmetry search one by one.
    if (!(spaceGroupPrecision > 0.0)) {
        // The negated comparison also catches NaN, which is neither below nor above zero and so
        // gets past the first test.
        throw InvalidFileException(typeid(*this), "validateInitializedValues",
                                   "\"Space.Group.Precision\" is not more than zero.");
    }
}

// The match is exact, so a spelling such as "oN" or a token with a stray blank throws instead of
// counting as off. The switch name serves only for the message.
bool CrystalProductionReportParameters::toDataNecessity(std::string_view token, std::string_view switchName) const {
    if (token == "ON" || token == "On" || token == "on") {
        return true;
    }
    if (token == "OFF" || token == "Off" || token == "off") {
        return false;
    }
    throw InvalidFileException(typeid(*this), "toDataNecessity", "Could not read " + std::string(switchName) + ".");
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
