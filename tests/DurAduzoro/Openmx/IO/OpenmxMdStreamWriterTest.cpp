/*
 * Checks the frames that the OpenMX .md writer adds for recorded structures, and the rules it
 * applies to its arguments. Most tests record the same two-atom snapshot into a file under the
 * fixture's root and read it back while the writer is still open, so a frame must have reached the
 * file when record returns. Elapsed counts must grow strictly from one record to the next, and
 * close starts the count afresh. A refused count leaves file and writer state alone, whereas a
 * failed write marks the writer incomplete until it is closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DurAduzoro/Openmx/IO/OpenmxMdStreamWriter.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/ScratchDirectory.hpp"

using DurAduzoro::Openmx::IO::OpenmxMdStreamWriter;
using RoviVuzarod::Crystallography::CrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Generic::AtomicNumber;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::FileMode;

namespace {

// An element and a Cartesian position in bohr, as a recorded snapshot holds them.
struct SnapshotAtom {
    AtomicNumber atomicNumber;
    UnitCell::Vector position;
    const AtomicNumber& getAtomicNumber() const { return atomicNumber; }
    const UnitCell::Vector& getPosition() const { return position; }
    void setPosition(const UnitCell::Vector& value) { position = value; }
};

// Monoclinic cell in bohr: a = (4, 0, 0), b = (0, 5, 0), c = (-1, 0, 6); Zn at the origin and O at
// (-0.5, 1, 2) bohr.
CrystalStructure<SnapshotAtom> snapshot() {
    // The first index selects the cell vector and the second its Cartesian component, so m(2, 0)
    // is the x component of c. Elements not set here stay zero.
    UnitCell::Matrix m;
    m(0, 0) = 4.0;
    m(1, 1) = 5.0;
    m(2, 0) = -1.0;
    m(2, 2) = 6.0;
    CrystalStructure<SnapshotAtom> structure;
    structure.setStructure(UnitCell(m), std::vector<SnapshotAtom>{{AtomicNumber(30), {0.0, 0.0, 0.0}},
                                                                  {AtomicNumber(8), {-0.5, 1.0, 2.0}}});
    return structure;
}

class OpenmxMdStreamWriterTest : public TavrinTest::ScratchDirectory {};

TEST_F(OpenmxMdStreamWriterTest, FrameHoldsCountCellAndAtomsInAngstrom) {
    const auto path = root / "optimizationProcess.md";
    OpenmxMdStreamWriter writer(path, FileMode::create);
    writer.record(snapshot(), 7);
    // Lengths are converted from bohr to angstrom: a is 4 * 0.529177210903 = 2.116708843612, and
    // the x of O is -0.5 * 0.529177210903 = -0.2645886054515. Fields are separated by two spaces,
    // and a minus sign does not shorten the gap. An empty line closes the frame.
    const std::string expected =
        "2\n"
        "  elapsed_count=  7 ()  Cell_Vectors=  2.116708843612000  0.000000000000000  0.000000000000000"
        "  0.000000000000000  2.645886054515000  0.000000000000000"
        "  -0.529177210903000  0.000000000000000  3.175063265418000\n"
        "  Zn  0.000000000000000  0.000000000000000  0.000000000000000"
        "  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0\n"
        "  O  -0.264588605451500  0.529177210903000  1.058354421806000"
        "  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0\n"
        "\n";
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(OpenmxMdStreamWriterTest, ElapsedCountMustGrowUntilTheWriterIsClosed) {
    const auto path = root / "run.md";
    OpenmxMdStreamWriter writer(path, FileMode::create);
    // Counts may skip values, as from 2 to 5; they only have to grow.
    for (std::uint64_t count : {1u, 2u, 5u}) writer.record(snapshot(), count);
    const std::string threeFrames = readFile(path);
    // A frame of two atoms has five lines: the atom count, the cell, one line for each atom and
    // the empty line.
    EXPECT_EQ(std::count(threeFrames.begin(), threeFrames.end(), '\n'), 3 * 5);
    // The last accepted count is 5, so 5 tests a repeated value and 4 a smaller one.
    for (std::uint64_t count : {5u, 4u}) {
        try {
            writer.record(snapshot(), count);
            ADD_FAILURE() << "no exception for " << count;
        } catch (const ArgumentOutOfRangeException& exception) {
            EXPECT_EQ(exception.getMessage(), "Argument elapsed count is invalid.");
            EXPECT_EQ(exception.getMethodName(), "record");
        }
    }
    // The refused calls must not leave even part of a frame behind.
    EXPECT_EQ(readFile(path), threeFrames);

    writer.close();
    EXPECT_EQ(writer.getLastElapsedCount(), 0u);
    // A new writer does not take over the counts already in the file: 1 is accepted although the
    // last frame there has 5. Append mode keeps the earlier frames, so the file must grow.
    OpenmxMdStreamWriter again(path, FileMode::append);
    again.record(snapshot(), 1);
    EXPECT_GT(readFile(path).size(), threeFrames.size());
}

TEST_F(OpenmxMdStreamWriterTest, FrameThatCannotBeAppendedLeavesTheFileIncompleteUntilClosed) {
    const auto path = root / "run.md";
    OpenmxMdStreamWriter writer(path, FileMode::create);
    writer.record(snapshot(), 1);
    EXPECT_THROW(writer.record(snapshot(), 1), ArgumentOutOfRangeException);
    EXPECT_TRUE(writer.isComplete());  // a refused count writes nothing
    // A directory under the same name cannot be opened for writing, so the next frame fails with
    // an I/O error although its count, 2, is valid.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_THROW(writer.record(snapshot(), 2), System::IO::IOException);
    EXPECT_FALSE(writer.isComplete());
    writer.close();
    EXPECT_TRUE(writer.isComplete());
}

TEST_F(OpenmxMdStreamWriterTest, EmptySnapshotGivesCountCellAndEmptyLine) {
    const auto path = root / "empty.md";
    OpenmxMdStreamWriter writer(path, FileMode::createNew);
    // A default structure has no atoms but still a cell, whose first component is 1 bohr, written
    // as 0.529177210903 angstrom.
    CrystalStructure<SnapshotAtom> structure;
    writer.record(structure, 1);
    const std::string text = readFile(path);
    EXPECT_THAT(text, ::testing::StartsWith("0\n  elapsed_count=  1 ()  Cell_Vectors=  0.529177210903000  "));
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    // Without atom lines only the count, the cell and the closing empty line remain.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(OpenmxMdStreamWriterTest, ConstructorChecksModeAndExtensionBeforeTouchingAnyFile) {
    const auto other = root / "coordinates.xyz";
    // The known content reveals whether the constructor changed the file before refusing it.
    writeFile(other, "kept\n");
    try {
        OpenmxMdStreamWriter writer(other, FileMode::create);
        ADD_FAILURE() << "no exception";
    } catch (const ArgumentOutOfRangeException& exception) {
        EXPECT_EQ(exception.getMessage(), "The extension of \"" + other.generic_string() + "\" is not \".md\".");
    }
    EXPECT_EQ(readFile(other), "kept\n");

    const auto existing = root / "run.md";
    writeFile(existing, "kept\n");
    // The extension is right here, so the mode alone is the reason for the refusal.
    EXPECT_THROW(OpenmxMdStreamWriter(existing, FileMode::openRead), ArgumentOutOfRangeException);
    // A directory is refused as an argument even with a valid extension and mode. In the earlier
    // test the directory appears only after construction, and therefore surfaces as an IOException
    // from record.
    std::filesystem::create_directory(root / "folder.md");
    EXPECT_THROW(OpenmxMdStreamWriter(root / "folder.md", FileMode::append), ArgumentOutOfRangeException);
    EXPECT_EQ(readFile(existing), "kept\n");
}

}  // namespace
