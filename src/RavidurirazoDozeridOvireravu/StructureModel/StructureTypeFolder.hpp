// Filing of structure texts into numbered structure-type folders of a space-group folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Result of a look-up: whether the type is new, and the type folder.
struct StructureIndex {
    bool isNewStructureType = false;
    std::filesystem::path structureTypeFolderPath;
};

// A type folder is a subfolder named "<prefix>-<n>" (n from 1, decimal, no leading zero) that holds
// "fingerprint.txt" with the text of its type. Other entries of a space-group folder are ignored.
// New type folders get the number after the highest one present and appear complete: they are
// published through System::IO::StagedPublication. The threads of a process serialise calls on one
// tree; other processes may file into it at the same time.
// Failures name the filing object (filer) and the method "getStructureIndex".
class StructureTypeFolder final {
public:
    StructureTypeFolder() = delete;

    static constexpr const char* defaultPrefix = "Type";
    static constexpr const char* fingerprintFileName = "fingerprint.txt";
    // Whole names of the folders that listings and counts of result trees take: letters, digits and
    // "#", "-", "_", "+", ".", ":".
    static constexpr const char* folderNamePattern = "([\\#\\-\\_\\+\\.\\:[:alnum:]]+)";

    // Creates the space-group folder when missing; the first type folder whose stored text equals the
    // text is the known type; otherwise a new type folder holding the text is created. An empty text
    // always founds a new type. Reads every type folder afresh (see StructureTypeIndex).
    static StructureIndex getStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                            const std::string& text, const std::string& prefix = defaultPrefix);

    // Look-up only, in an existing space-group folder: an empty text is compared like any other; a new
    // type's folder path is returned without creating anything (see createStructureTypeFolder).
    static StructureIndex findStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                             const std::string& text, const std::string& prefix = defaultPrefix);

    // Creates the type folder with "fingerprint.txt" holding the text and whatever writeFiles puts into the
    // folder it is given, in a staging folder that is then renamed to typeFolder unless an object is there
    // (StagedPublication::publishFolder). On failure nothing is left behind and the exception passes on;
    // an existing typeFolder fails with IOException.
    static void createStructureTypeFolder(const std::filesystem::path& typeFolder, const std::string& text,
                                          const std::function<void(const std::filesystem::path&)>& writeFiles = {});

    // n of "<prefix>-<n>", or 0 when the name is no type-folder name of that prefix.
    static std::uint64_t toStructureTypeNumber(const std::string& folderName, const std::string& prefix);

    // The text as it reads back from a file it was written to: every line followed by "\n", "\r\n" read
    // as "\n".
    static std::string toStoredText(const std::string& text);
};

// The type folders of one tree met so far, per space-group folder and prefix: their numbers by the hash
// of their stored text, and the highest number. A look-up then reads one fingerprint file instead of
// all of them, and the folder is listed only when it is first met, when its modification time shows a
// change that this index did not make, when a new type's number turns out to be taken (another process
// founded types meanwhile) or when an unreadable type folder stands in the way; a listing reads only the
// names not indexed yet. The files stay the truth: a hit is confirmed
// against its file and a folder removed meanwhile is forgotten. The rule is that of StructureTypeFolder:
// the lowest-numbered folder holding the text is the known type, and a type folder without one
// "fingerprint.txt" fails a look-up that reaches it (one numbered below the hit, or any when nothing
// matches). Not synchronised: the owner guards it with the mutex of its tree.
class StructureTypeIndex {
public:
    using WriteFiles = std::function<void(const std::filesystem::path&)>;

    // Look-up only: the known type, or (new, the folder numbered after the highest) without creating it.
    // An empty text is compared like any other.
    StructureIndex findStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                      const std::string& text,
                                      const std::string& prefix = StructureTypeFolder::defaultPrefix);

    // The known type, or a new type folder created complete with the text and what writeFiles adds
    // (StructureTypeFolder::createStructureTypeFolder). A number that someone else takes meanwhile makes
    // the folder be listed again and the type resolved again (the other folder may hold the same type); any other
    // failure passes at once. An empty text always founds a new type. The space-group folder must exist.
    StructureIndex getStructureIndex(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                     const std::string& text,
                                     const std::string& prefix = StructureTypeFolder::defaultPrefix,
                                     const WriteFiles& writeFiles = {});

    // Forgets every folder; for the start of a run.
    void clear() { folders.clear(); }

private:
    struct FolderIndex {
        std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> numbersByHash;
        std::unordered_set<std::uint64_t> indexedNumbers;
        // Type folders without exactly one fingerprint file at the last listing: true when there are several.
        std::map<std::uint64_t, bool> unreadableNumbers;
        std::uint64_t highestNumber = 0;
        bool listed = false;
        // The folder's modification time when it was last listed or last changed by this index.
        std::filesystem::file_time_type modified{};
    };

    FolderIndex& folderIndex(const std::filesystem::path& spaceGroupFolder, const std::string& prefix);
    // The look-up behind both operations; lists the space-group folder when it is first met.
    static StructureIndex resolve(const std::type_info& filer, const std::filesystem::path& spaceGroupFolder,
                                  const std::string& storedText, const std::string& prefix, bool compareText,
                                  FolderIndex& index);
    // Reads the type folders of the space-group folder that are not indexed yet into index.
    static void learn(const std::filesystem::path& spaceGroupFolder, const std::string& prefix, FolderIndex& index);

    std::unordered_map<std::string, FolderIndex> folders;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
