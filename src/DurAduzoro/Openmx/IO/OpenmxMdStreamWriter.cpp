/*
 * Lays out relaxation frames as text and appends them to a trajectory file. The cell and atom
 * lines gather in a memory buffer, which reaches the file through writeFrame in a single call,
 * after the elapsed count has passed its check. The last accepted count and the completeness flag
 * carry over from frame to frame until close resets them.
 */
#include "DurAduzoro/Openmx/IO/OpenmxMdStreamWriter.hpp"

#include <system_error>
#include "System/Units.hpp"

namespace fs = std::filesystem;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::FileMode;

namespace DurAduzoro::Openmx::IO {

namespace {}  // namespace

OpenmxMdStreamWriter::OpenmxMdStreamWriter(const fs::path& path, std::int32_t mode) {
    validateWriterTarget(path, mode, ".md");
    initialize(path, mode);
    // A frame at every recorded step: one descriptor for the whole trajectory, its name checked before each frame.
    keepOpen();
}

void OpenmxMdStreamWriter::finish() {
    try {
        FileStream::finish();
    } catch (...) {
        complete = false;
        throw;
    }
}

void OpenmxMdStreamWriter::close() {
    // If this throws, the count and the flag keep their values.
    FileStream::close();
    lastElapsedCount = 0;
    complete = true;
}

void OpenmxMdStreamWriter::validateElapsedCount(std::uint64_t elapsedCount) {
    // The count starts at 0, so the first frame needs at least 1; after 5, another 5 throws and 6
    // passes.
    if (elapsedCount <= lastElapsedCount) {
        throw ArgumentOutOfRangeException(typeid(*this), "record", "Argument elapsed count is invalid.");
    }
    // Stored before the frame is written, so a frame whose write fails cannot be recorded again
    // under the same count.
    lastElapsedCount = elapsedCount;
}

void OpenmxMdStreamWriter::writeCellLine(System::IO::StreamWriter& writer,
                                         const RoviVuzarod::Crystallography::UnitCell& cell,
                                         std::uint64_t elapsedCount) {
    writer.write("  elapsed_count=  " + std::to_string(elapsedCount) + " ()  Cell_Vectors=");
    const auto& matrix = cell.getLatticeMatrix();
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            writer.write("  ");
            writer.writeFixed(matrix(row, column) * System::Units::angstromPerBohr, 15);
        }
    }
    writer.writeLine();
}

void OpenmxMdStreamWriter::writeAtomLine(System::IO::StreamWriter& writer,
                                         const RoviVuzarod::Generic::AtomicNumber& atomicNumber,
                                         const RoviVuzarod::Crystallography::UnitCell::Vector& position) {
    writer.write("  " + atomicNumber.toElementSymbol().toString());
    for (std::size_t k = 0; k < 3; ++k) {
        writer.write("  ");
        writer.writeFixed(position[k] * System::Units::angstromPerBohr, 15);
    }
    writer.writeLine("  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0");
}

void OpenmxMdStreamWriter::writeFrame(const System::IO::StreamWriter& writer) {
    // A copy, so dropping the last line leaves the caller's buffer as it was.
    std::vector<std::string> lines = writer.getLines();
    // The buffer ends with the open line after the frame's empty line.
    lines.pop_back();
    try {
        FileStream::write(lines);
    } catch (...) {
        // Later frames that succeed do not set the flag back; only close does.
        complete = false;
        throw;
    }
}

}  // namespace DurAduzoro::Openmx::IO
