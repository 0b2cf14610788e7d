#pragma once
// The fuzz targets: each takes one input, runs a part of Torvix on it in an
// in-memory folder, and checks what must hold for every input. A broken
// rule throws InvariantBroken; under libFuzzer that ends the run as a
// crash, and the regression replay reports it as a failure.
#include <stdexcept>
#include <string>
#include <string_view>

namespace torvix::fuzz {

struct InvariantBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A data file given as bytes, decoded into CSV files and a summary over the
// outputs of an earlier decoding of a file of the same name.
void fuzzDataFile(std::string_view input);
// The same with one file operation of the folder failing, named by three
// bytes: the file (the n-th name the folder's operations name); the kind of
// operation (bits 3-5: a platform::FileOp), its errno (bits 0-1: ENOSPC,
// EIO, EACCES, ENOENT) and two workers ahead (bit 2); the operations of
// that kind on that file that succeed first.
void fuzzDataFileUnderFaults(std::string_view input);
// fuzzDataFileUnderFaults, telling whether the failure it names happened
// (a kept case whose failure no longer comes tests nothing).
bool dataFileFaultHappens(std::string_view input);
// A Palm archive converted into a data file and decoded, over an earlier
// data file of the converted name and its outputs.
void fuzzPalmArchive(std::string_view input);
// TORVIX.CFG read, written back and read again. The first byte picks a
// file operation to fail (see settings_target.cpp); the rest is the file.
void fuzzSettingsFile(std::string_view input);
// One header line read, checked, split and its fields read as numbers.
void fuzzHeaderLine(std::string_view input);

}  // namespace torvix::fuzz
