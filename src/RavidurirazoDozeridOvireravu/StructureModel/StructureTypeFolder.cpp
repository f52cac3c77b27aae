#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/SearchOption.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace fs = std::filesystem;
using System::IO::Directory;

namespace {

constexpr const char* methodName = "getStructureIndex";
constexpr const char* folderNamePattern = "([\\#\\-\\_\\+\\.\\:[:alnum:]]+)";

struct TypeFolder {
    std::uint64_t number = 0;
    fs::path path;
};

// Type folders of the space-group folder in ascending number.
std::vector<TypeFolder> listTypeFolders(const fs::path& spaceGroupFolder, const std::string& prefix) {
    std::vector<TypeFolder> folders;
    for (fs::path& path :
         Directory::enumerateDirectories(spaceGroupFolder, folderNamePattern, System::IO::SearchOption::topDirectoryOnly)) {
        const std::uint64_t number =
            StructureTypeFolder::toStructureTypeNumber(Directory::getFileName(path), prefix);
        if (number != 0) {
            folders.push_back(TypeFolder{number, std::move(path)});
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const TypeFolder& left, const TypeFolder& right) { return left.number < right.number; });
    return folders;
}

std::string readFingerprint(const std::type_info& filer, const fs::path& typeFolder) {
    const std::vector<fs::path> files = Directory::enumerateFiles(
        typeFolder, StructureTypeFolder::fingerprintFileName, System::IO::SearchOption::topDirectoryOnly);
    if (files.empty()) {
        throw System::IO::FileNotFoundException(filer, methodName, "Could not find fingerprint file.");
    }
    if (files.size() > 1) {
        throw System::IO::InvalidFileException(filer, methodName, "There are multiple fingerprint files.");
    }
    return System::IO::FileStream(files.front(), System::IO::FileMode::openRead).readAllText();
}

StructureIndex lookUp(const std::type_info& filer, const fs::path& spaceGroupFolder, const std::string& text,
                      const std::string& prefix, bool compareTexts) {
    const std::vector<TypeFolder> folders = listTypeFolders(spaceGroupFolder, prefix);
    if (compareTexts) {
        for (const TypeFolder& folder : folders) {
            if (readFingerprint(filer, folder.path) == text) {
                return StructureIndex{false, folder.path};
            }
        }
    }
    const std::uint64_t next = folders.empty() ? 1 : folders.back().number + 1;
    return StructureIndex{true, spaceGroupFolder / (prefix + "-" + std::to_string(next))};
}

}  // namespace

std::uint64_t StructureTypeFolder::toStructureTypeNumber(const std::string& folderName, const std::string& prefix) {
    const std::size_t start = prefix.size() + 1;
    if (folderName.size() <= start || folderName.compare(0, prefix.size(), prefix) != 0 ||
        folderName[prefix.size()] != '-' || folderName[start] == '0' || folderName.size() - start > 19) {
        return 0;
    }
    std::uint64_t number = 0;
    for (std::size_t i = start; i < folderName.size(); ++i) {
        const char c = folderName[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

StructureIndex StructureTypeFolder::getStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                      const std::string& text, const std::string& prefix) {
    Directory::createDirectories(spaceGroupFolder, System::IO::CreateOption::keepExisting);
    StructureIndex index = lookUp(filer, spaceGroupFolder, text, prefix, !text.empty());
    if (index.isNewStructureType) {
        createStructureTypeFolder(index.structureTypeFolderPath, text);
    }
    return index;
}

StructureIndex StructureTypeFolder::findStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                       const std::string& text, const std::string& prefix) {
    return lookUp(filer, spaceGroupFolder, text, prefix, true);
}

void StructureTypeFolder::createStructureTypeFolder(const fs::path& typeFolder, const std::string& text,
                                                    const std::function<void(const fs::path&)>& writeFiles) {
    // The leading "." keeps the temporary name from ever being taken for a type folder.
    std::string temporaryName = ".";
    temporaryName += Directory::getFileName(typeFolder);
    temporaryName += ".incomplete";
    const fs::path temporaryFolder = typeFolder.parent_path() / temporaryName;
    std::error_code error;
    fs::remove_all(temporaryFolder, error);  // left over by an interrupted run
    Directory::createDirectory(temporaryFolder, System::IO::CreateOption::failIfExists);
    try {
        System::IO::FileStream(temporaryFolder / fingerprintFileName, System::IO::FileMode::createNew).write(text);
        if (writeFiles) {
            writeFiles(temporaryFolder);
        }
        Directory::move(temporaryFolder, typeFolder);
    } catch (...) {
        fs::remove_all(temporaryFolder, error);
        throw;
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
