// State of the trajectory recording of the structure being designed: its folder, its name, the writer and two counters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "DurAduzoro/Openmx/IO/OpenmxMdStreamWriter.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecordParameters.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

// The optimiser writes the frames through the writer and keeps the two counters; everything else about
// a structure's recording (its folder, its file, the counters' restart) happens here.
class CrystalDesignRecorder {
public:
    using Vector = RoviVuzarod::Crystallography::UnitCell::Vector;
    using Writer = DurAduzoro::Openmx::IO::OpenmxMdStreamWriter;

    // An atom of a frame: its element and Cartesian position (bohr).
    class DynamicAtom {
    public:
        DynamicAtom() = default;
        DynamicAtom(const RoviVuzarod::Generic::AtomicNumber& atomicNumber, const Vector& position)
            : atomicNumber(atomicNumber), position(position) {}

        const RoviVuzarod::Generic::AtomicNumber& getAtomicNumber() const { return atomicNumber; }
        void setAtomicNumber(const RoviVuzarod::Generic::AtomicNumber& value) { atomicNumber = value; }
        const Vector& getPosition() const { return position; }
        void setPosition(const Vector& value) { position = value; }

    private:
        RoviVuzarod::Generic::AtomicNumber atomicNumber;
        Vector position{};
    };
    // What one frame shows: the cell and the atoms.
    using Snapshot = RoviVuzarod::Crystallography::CrystalStructure<DynamicAtom>;

    static constexpr const char* trajectoryFileName = "optimizationProcess.md";

    CrystalDesignRecorder() = default;
    CrystalDesignRecorder(const CrystalDesignRecorder&) = default;
    CrystalDesignRecorder(CrystalDesignRecorder&&) noexcept = default;
    CrystalDesignRecorder& operator=(const CrystalDesignRecorder&) = default;
    CrystalDesignRecorder& operator=(CrystalDesignRecorder&&) noexcept = default;
    virtual ~CrystalDesignRecorder() = default;

    // Takes the parameters; production folder, production name and structure folder are emptied and
    // the writer is closed. The counters stay as they are.
    void reset(const CrystalDesignRecordParameters& parameters);
    // The folder that holds the structure folders (the worker's process folder); it must exist.
    void setProductionFolderPath(const std::filesystem::path& path);
    // Starts the recording of a structure: its name, both counters 0, its structure folder created and a
    // new writer on the folder's trajectory file in mode create. The structure folder is the production
    // folder followed by the name, or by the name and "-2", "-3", ... when that exists already, so an
    // earlier trajectory is never overwritten.
    void setProductionName(const std::string& name);

    const CrystalDesignRecordParameters& getRecordParameters() const { return recordParameters; }
    const std::filesystem::path& getProductionFolderPath() const { return productionFolderPath; }
    const std::string& getProductionName() const { return productionName; }
    // The folder of the structure being recorded (empty before the first setProductionName): the folder
    // that the reporter files. Set before the folder is made, so it names the intended folder when
    // setProductionName fails.
    const std::filesystem::path& getStructureFolderPath() const { return structureFolderPath; }

    // Whether the current structure's trajectory file was made and every frame was appended to it whole.
    bool isTrajectoryComplete() const { return !writer.getPath().empty() && writer.isComplete(); }
    // Closes the current structure's trajectory file after its last frame (OpenmxMdStreamWriter::finish): a frame
    // that the file system failed only at the close throws, and the trajectory is then incomplete.
    void finishTrajectory() { writer.finish(); }
    // Removes the current structure's trajectory file, when it was made, and its folder when that is left
    // empty; the writer is closed. A file that cannot be removed throws the file-system error.
    void discardTrajectory();

    // For the optimiser's frame rule.
    Writer& getWriter() { return writer; }
    const Writer& getWriter() const { return writer; }
    // Optimiser steps made for the current structure.
    std::uint64_t getElapsedCount() const { return elapsedCount; }
    void setElapsedCount(std::uint64_t value) { elapsedCount = value; }
    std::uint64_t getStepsSinceLastFrame() const { return stepsSinceLastFrame; }
    void setStepsSinceLastFrame(std::uint64_t value) { stepsSinceLastFrame = value; }

private:
    CrystalDesignRecordParameters recordParameters;
    std::filesystem::path productionFolderPath;
    std::string productionName;
    std::filesystem::path structureFolderPath;
    Writer writer;
    std::uint64_t elapsedCount = 0;
    std::uint64_t stepsSinceLastFrame = 0;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
