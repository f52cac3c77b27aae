// Filing of structure texts into numbered structure-type folders of a space-group folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Result of a look-up: whether the type is new, and the type folder.
struct StructureIndex {
    bool isNewStructureType = false;
    std::filesystem::path structureTypeFolderPath;
};

// A type folder is a subfolder named "<prefix>-<n>" (n from 1, decimal, no leading zero) that holds
// "fingerprint.txt" with the text of its type. Other entries of a space-group folder are ignored.
// New type folders get the number after the highest one present and appear complete: they are
// built under a temporary name and renamed into place. Callers serialise calls on one tree.
// Failures name the filing object (filer) and the method "getStructureIndex".
class StructureTypeFolder final {
public:
    StructureTypeFolder() = delete;

    static constexpr const char* defaultPrefix = "Type";
    static constexpr const char* fingerprintFileName = "fingerprint.txt";

    // Creates the space-group folder when missing; the first type folder whose stored text equals the
    // text is the known type; otherwise a new type folder holding the text is created. An empty text
    // always founds a new type.
    static StructureIndex getStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                            const std::string& text, const std::string& prefix = defaultPrefix);

    // Look-up only, in an existing space-group folder: an empty text is compared like any other; a new
    // type's folder path is returned without creating anything (see createStructureTypeFolder).
    static StructureIndex findStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                             const std::string& text, const std::string& prefix = defaultPrefix);

    // Creates the type folder with "fingerprint.txt" holding the text and whatever writeFiles puts into the
    // folder it is given, under a temporary name that is then renamed to typeFolder. On failure nothing
    // is left behind and the exception passes on; an existing typeFolder fails with IOException.
    static void createStructureTypeFolder(const std::filesystem::path& typeFolder, const std::string& text,
                                          const std::function<void(const std::filesystem::path&)>& writeFiles = {});

    // n of "<prefix>-<n>", or 0 when the name is no type-folder name of that prefix.
    static std::uint64_t toStructureTypeNumber(const std::string& folderName, const std::string& prefix);
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
