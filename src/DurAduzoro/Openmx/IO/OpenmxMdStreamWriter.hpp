// Writer of relaxation frames to a trajectory file in the OpenMX ".md" layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/StreamWriter.hpp"

namespace DurAduzoro::Openmx::IO {

class OpenmxMdStreamWriter : public System::IO::FileStream {
public:
    // An empty path in mode openRead: writes nothing until a writer on a file takes its place.
    OpenmxMdStreamWriter() = default;
    // Mode, path and extension (".md") are checked before any file is touched. The writer keeps its file open
    // (FileStream::keepOpen): its frames are appended through one descriptor.
    OpenmxMdStreamWriter(const std::filesystem::path& path, std::int32_t mode);
    OpenmxMdStreamWriter(const OpenmxMdStreamWriter&) = default;
    OpenmxMdStreamWriter(OpenmxMdStreamWriter&&) noexcept = default;
    OpenmxMdStreamWriter& operator=(const OpenmxMdStreamWriter&) = default;
    OpenmxMdStreamWriter& operator=(OpenmxMdStreamWriter&&) noexcept = default;
    ~OpenmxMdStreamWriter() override = default;

    // As FileStream::close; the elapsed count starts again from 0 and the file counts as complete again.
    void close() override;
    // As FileStream::finish, after the last frame; a failure there leaves the file incomplete.
    void finish();

    // Appends one frame; the elapsed count must grow from frame to frame. T carries
    // getAtomicNumber() and a Cartesian getPosition() in bohr.
    template <typename T>
    void record(const RoviVuzarod::Crystallography::CrystalStructure<T>& snapshot, std::uint64_t elapsedCount) {
        validateElapsedCount(elapsedCount);
        System::IO::StreamWriter writer;
        writer.writeLine(static_cast<std::uint64_t>(snapshot.getAtoms().size()));
        writeCellLine(writer, snapshot.getUnitCell(), elapsedCount);
        for (const T& atom : snapshot.getAtoms()) {
            writeAtomLine(writer, atom.getAtomicNumber(), atom.getPosition());
        }
        writer.writeLine();
        writeFrame(writer);
    }

    std::uint64_t getLastElapsedCount() const { return lastElapsedCount; }
    // False once a frame could not be appended whole: the file may end in a part of it.
    bool isComplete() const { return complete; }

private:
    void validateElapsedCount(std::uint64_t elapsedCount);
    static void writeCellLine(System::IO::StreamWriter& writer, const RoviVuzarod::Crystallography::UnitCell& cell,
                              std::uint64_t elapsedCount);
    static void writeAtomLine(System::IO::StreamWriter& writer, const RoviVuzarod::Generic::AtomicNumber& atomicNumber,
                              const RoviVuzarod::Crystallography::UnitCell::Vector& position);
    // Appends the finished lines of the buffer (its open last line excluded).
    void writeFrame(const System::IO::StreamWriter& writer);

    std::uint64_t lastElapsedCount = 0;
    bool complete = true;
};

}  // namespace DurAduzoro::Openmx::IO
