/*
 * Matches a structure's text against the fingerprint files of numbered folders and, when none
 * holds it, publishes a new folder under the next number. Both classes meet in resolve, which
 * lists the space-group folder through learn when needed, finds candidates by hash and confirms
 * them against the files. The static calls run on a temporary index, while a kept
 * StructureTypeIndex carries its numbers from call to call. Texts are compared in the form given
 * by toStoredText, so hashes taken from memory and from disk agree. Founding a type is a loop of
 * resolving, publishing and, if the number was taken, learning and resolving again.
 */
#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "System/Fnv1aHash.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/SearchOption.hpp"
#include "System/IO/StagedPublication.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace fs = std::filesystem;
using System::Fnv1aHash;
using System::IO::Directory;

namespace {

constexpr const char* methodName = "getStructureIndex";

// Inverse of toStructureTypeNumber for numbers from 1: prefix "Type" and number 7 give "Type-7".
std::string typeFolderName(const std::string& prefix, std::uint64_t number) {
    return prefix + "-" + std::to_string(number);
}

// Looks at the entry itself without following links, so even a link whose target is gone counts as
// occupying the name.
bool objectExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Files of the type folder whose names match the fingerprint file name as a pattern.
std::vector<fs::path> listFingerprintFiles(const fs::path& typeFolder) {
    return Directory::enumerateFiles(typeFolder, StructureTypeFolder::fingerprintFileName,
                                     System::IO::SearchOption::topDirectoryOnly);
}

// Called when the count of fingerprint files is not one; severalFiles tells too many from none and
// so selects the exception type.
[[noreturn]] void throwUnreadable(const std::type_info& filer, const fs::path& typeFolder, bool severalFiles) {
    std::string folder = "\"";
    folder += typeFolder.generic_string();
    folder += '"';
    if (severalFiles) {
        throw System::IO::InvalidFileException(filer, methodName,
                                               "There are multiple fingerprint files in " + folder + ".");
    }
    throw System::IO::FileNotFoundException(filer, methodName,
                                            "Could not find fingerprint file in " + folder +
                                                ": a type folder holds the text of its type in \"" +
                                                StructureTypeFolder::fingerprintFileName + "\".");
}

// The folder's modification time; the minimum when it cannot be read.
fs::file_time_type modificationTime(const fs::path& folder) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(folder, error);
    return error ? fs::file_time_type::min() : time;
}

// Insists on exactly one matching file, so a type folder damaged after it was indexed raises an
// exception here instead of counting as a mismatch.
std::string readStoredText(const std::type_info& filer, const fs::path& typeFolder) {
    const std::vector<fs::path> files = listFingerprintFiles(typeFolder);
    if (files.size() != 1) {
        throwUnreadable(filer, typeFolder, !files.empty());
    }
    return System::IO::FileStream(files.front(), System::IO::FileMode::openRead).readAllText();
}

}  // namespace

std::uint64_t StructureTypeFolder::toStructureTypeNumber(const std::string& folderName, const std::string& prefix) {
    const std::size_t start = prefix.size() + 1;
    // The size test comes first, which keeps the indexing behind it in range: "Type-" has no digit
    // and yields 0. A leading zero is refused so that each number has one spelling. At most 19
    // digits are taken, because the largest such value, 10^19 - 1, still fits in 64 unsigned bits
    // and the loop below cannot overflow.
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
        // For "Type-12" the value goes from 1 to 1 * 10 + 2 = 12.
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// Works line by line: "a\r\nb" becomes "a\nb\n", and an empty text stays empty. A text that
// already ends in "\n" gains no further line, because start then equals the size and the loop
// ends.
std::string StructureTypeFolder::toStoredText(const std::string& text) {
    std::string stored;
    // Growth is at most one character, the "\n" added to an unterminated last line.
    stored.reserve(text.size() + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t lineEnd = end;
        // The test against start keeps an empty first line from reading before the text. Only a
        // "\r" directly at the line end is dropped; one inside a line stays.
        if (lineEnd > start && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        stored.append(text, start, lineEnd - start);
        stored += '\n';
        start = end + 1;
    }
    return stored;
}

StructureIndex StructureTypeFolder::getStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                      const std::string& text, const std::string& prefix) {
    // The folder has to exist before the index lists it and publishes a type folder inside it.
    Directory::createDirectories(spaceGroupFolder, System::IO::CreateOption::keepExisting);
    return StructureTypeIndex().getStructureIndex(filer, spaceGroupFolder, text, prefix);
}

StructureIndex StructureTypeFolder::findStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                       const std::string& text, const std::string& prefix) {
    return StructureTypeIndex().findStructureIndex(filer, spaceGroupFolder, text, prefix);
}

void StructureTypeFolder::createStructureTypeFolder(const fs::path& typeFolder, const std::string& text,
                                                    const std::function<void(const fs::path&)>& writeFiles) {
    // The staging name starts with ".", so it is never taken for a type folder.
    const bool created = System::IO::StagedPublication::publishFolder(typeFolder, [&](const fs::path& staging) {
        // The text is written as given, not in its stored form; getStructureIndex indexes the new
        // folder under the hash of the stored form, which is what reading the file back has to
        // yield.
        System::IO::FileStream(staging / fingerprintFileName, System::IO::FileMode::createNew).write(text);
        if (writeFiles) {
            writeFiles(staging);
        }
    });
    // A taken name comes back as false, not as an exception. Throwing IOException here lets
    // getStructureIndex handle it in the same handler as other file failures.
    if (!created) {
        throw System::IO::IOException("System::IO::Directory::move",
                                      "Destination directory path is the path to an existing object.");
    }
}

StructureTypeIndex::FolderIndex& StructureTypeIndex::folderIndex(const fs::path& spaceGroupFolder,
                                                                 const std::string& prefix) {
    // The first use of a key creates an empty, unlisted index. The line break separates path and
    // prefix, so "x/A" with "BType" and "x/AB" with "Type" stay apart. The path is used as
    // spelled, so two spellings of one folder have separate indexes. References into an
    // unordered_map survive rehashing, which lets callers hold the result while other entries are
    // added.
    return folders[spaceGroupFolder.generic_string() + '\n' + prefix];
}

StructureIndex StructureTypeIndex::findStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                      const std::string& text, const std::string& prefix) {
    return resolve(filer, spaceGroupFolder, StructureTypeFolder::toStoredText(text), prefix, true,
                   folderIndex(spaceGroupFolder, prefix));
}

StructureIndex StructureTypeIndex::getStructureIndex(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                                     const std::string& text, const std::string& prefix,
                                                     const WriteFiles& writeFiles) {
    FolderIndex& index = folderIndex(spaceGroupFolder, prefix);
    const std::string storedText = StructureTypeFolder::toStoredText(text);
    for (;;) {
        // For an empty text compareText is false, so the look-up is skipped and unreadable type
        // folders do not stop the founding.
        StructureIndex found = resolve(filer, spaceGroupFolder, storedText, prefix, !text.empty(), index);
        if (!found.isNewStructureType) {
            return found;
        }
        // Must match the number resolve put into the returned path, so it is read before anything
        // changes highestNumber.
        const std::uint64_t number = index.highestNumber + 1;
        try {
            StructureTypeFolder::createStructureTypeFolder(found.structureTypeFolderPath, text, writeFiles);
        } catch (const System::IO::IOException&) {
            // The handler also receives IOExceptions thrown by writeFiles or by writing the
            // fingerprint. An object at the target path marks the number as taken; without one the
            // failure is passed on, since repeating the loop would not cure it.
            if (!objectExists(found.structureTypeFolderPath)) {
                throw;
            }
            // Someone else took the number: learn what was founded meanwhile and resolve the type again.
            index.highestNumber = std::max(index.highestNumber, number);
            // The number is raised beforehand because learn skips entries that are not folders. If
            // a plain file is named "Type-5", learn alone would leave the highest at 4 and the
            // loop would try 5 forever; now it goes on to 6.
            learn(spaceGroupFolder, prefix, index);
            continue;
        }
        std::vector<std::uint64_t>& numbers = index.numbersByHash[Fnv1aHash::compute(storedText)];
        // Inserting at the upper bound keeps the numbers of one hash ascending, which lookUp
        // relies on to return the lowest match.
        numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), number), number);
        index.indexedNumbers.insert(number);
        index.highestNumber = number;
        // Publishing changed the folder's time; storing the new one spares the next look-up a
        // listing caused by this index's own change.
        index.modified = modificationTime(spaceGroupFolder);
        return found;
    }
}

void StructureTypeIndex::learn(const fs::path& spaceGroupFolder, const std::string& prefix, FolderIndex& index) {
    // Unreadable folders are not in indexedNumbers, so this listing examines them again and a
    // mended one gets indexed. highestNumber is not reset, so removing folders does not lower the
    // next number.
    index.unreadableNumbers.clear();
    index.listed = true;
    // Taken before the listing: a change made while it runs is seen at the next look-up.
    index.modified = modificationTime(spaceGroupFolder);
    for (const System::IO::DirectoryEntry& entry : Directory::listEntries(spaceGroupFolder)) {
        // The name is tested first: a known or foreign name costs no status query.
        const std::uint64_t number = StructureTypeFolder::toStructureTypeNumber(entry.name, prefix);
        if (number == 0 || index.indexedNumbers.contains(number)) {
            continue;
        }
        const fs::path typeFolder = spaceGroupFolder / entry.name;
        std::error_code error;
        // A link counts when it leads to a directory; the error code turns a broken link into a
        // plain no.
        if (entry.type != fs::file_type::directory &&
            (entry.type != fs::file_type::symlink || !fs::is_directory(typeFolder, error))) {
            continue;
        }
        // Raised before the fingerprint is examined, so that an unreadable folder still occupies
        // its number.
        index.highestNumber = std::max(index.highestNumber, number);
        const std::vector<fs::path> files = listFingerprintFiles(typeFolder);
        if (files.size() != 1) {
            index.unreadableNumbers[number] = !files.empty();
            continue;
        }
        const std::string stored = System::IO::FileStream(files.front(), System::IO::FileMode::openRead).readAllText();
        std::vector<std::uint64_t>& numbers = index.numbersByHash[Fnv1aHash::compute(stored)];
        numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), number), number);
        index.indexedNumbers.insert(number);
    }
}

StructureIndex StructureTypeIndex::resolve(const std::type_info& filer, const fs::path& spaceGroupFolder,
                                           const std::string& storedText, const std::string& prefix, bool compareText,
                                           FolderIndex& index) {
    if (!index.listed || modificationTime(spaceGroupFolder) != index.modified) {
        learn(spaceGroupFolder, prefix, index);
    }
    const std::uint64_t hash = Fnv1aHash::compute(storedText);
    // The lowest indexed number whose folder holds the text, or 0.
    const auto lookUp = [&]() -> std::uint64_t {
        const auto found = index.numbersByHash.find(hash);
        if (found == index.numbersByHash.end()) {
            return 0;
        }
        std::vector<std::uint64_t>& numbers = found->second;
        // No increment in the header: erasing moves the next number into position i, which must
        // then be examined too.
        for (std::size_t i = 0; i < numbers.size();) {
            const fs::path typeFolder = spaceGroupFolder / typeFolderName(prefix, numbers[i]);
            std::error_code error;
            if (!fs::is_directory(typeFolder, error)) {  // removed while the run went on
                index.indexedNumbers.erase(numbers[i]);
                numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Equal hashes only nominate a folder; comparing the full text rules out collisions
            // and files changed since they were indexed.
            if (readStoredText(filer, typeFolder) == storedText) {
                return numbers[i];
            }
            ++i;
        }
        return 0;
    };
    const auto known = [&](std::uint64_t number) {
        return StructureIndex{false, spaceGroupFolder / typeFolderName(prefix, number)};
    };
    // A hit stands when no unreadable type folder comes before it.
    const auto standsBefore = [&](std::uint64_t hit) {
        // The map is ordered, so its first key is the lowest unreadable number. With folder 3
        // unreadable, a hit on 2 stands, but a hit on 5 does not, since 3 might hold the same
        // text.
        return index.unreadableNumbers.empty() || index.unreadableNumbers.begin()->first > hit;
    };

    if (compareText) {
        std::uint64_t hit = lookUp();
        if (hit != 0 && standsBefore(hit)) {
            return known(hit);
        }
        if (!index.unreadableNumbers.empty()) {
            // An unreadable folder in the way may have been mended meanwhile: look once more.
            learn(spaceGroupFolder, prefix, index);
            hit = lookUp();
            // With a hit, only an unreadable folder numbered below it is an error; without one,
            // any unreadable folder is, because the type cannot be called new while a folder's
            // text is unknown. In both cases the map is not empty, so begin() is valid below.
            if (hit != 0 ? !standsBefore(hit) : !index.unreadableNumbers.empty()) {
                const std::uint64_t number = index.unreadableNumbers.begin()->first;
                throwUnreadable(filer, spaceGroupFolder / typeFolderName(prefix, number),
                                index.unreadableNumbers.begin()->second);
            }
            if (hit != 0) {
                return known(hit);
            }
        }
    }
    // Reached when nothing matched or no comparison was asked for. Only the path is proposed here;
    // nothing is created or reserved.
    return StructureIndex{true, spaceGroupFolder / typeFolderName(prefix, index.highestNumber + 1)};
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
