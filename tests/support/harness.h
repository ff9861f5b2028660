// The checked document: one file driven through the module's calling
// sequence, VwAllocProc to VwFreeProc, under a host that counts and checks
// every SO routine call and every HostIo call. The fuzz target, its replay
// program and the hardening tests all run documents through it.
#ifndef RIFFMETA_FUZZ_HARNESS_H
#define RIFFMETA_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "memory_io.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::fuzz {

// Upper bounds that the walk's design sets, as functions of the file's
// length L in bytes (derivation in harness.cpp).
// Chunk headers that the walk can handle.
uint64_t MaxChunkHeaders(uint64_t fileLength);
// SO routine calls of one VwStreamSection.
uint64_t MaxRoutineCalls(uint64_t fileLength);
// HostIo calls from one VwStreamOpen to its VwStreamClose, when no Read
// delivers fewer than `minBytesPerRead` of the bytes it could (the buffer's
// capacity, or half of it under a persistent short read).
uint64_t MaxIoCalls(uint64_t fileLength, uint64_t minBytesPerRead);

struct RunSetup {
    int16_t fileId = VW_FILE_ID_WAVE;
    // Option 112 in KB; nothing sets it (the reader takes its default).
    std::optional<uint32_t> bufferKb;
    bool has64 = true; // GetInfo query 24 answers 0
    // After every Read another party moves the host's object back to the
    // start of the file, so that every refill must seek it into place.
    bool hostMoves = false;
    test::Fault fault; // injected into the HostIo
    int opens = 1;     // open, section, read, close this many times
    // After each section: restore the state that VwGetData gave right after
    // the open, and run the section again; it must emit the same calls.
    bool sectionAgain = false;
    bool abortOnViolation = false;   // the fuzz target's choice
    bool setOption = true;           // false: leave options 112 and 113 as they are (threads)
    bool extendedProperties = false; // option 113 set to 1, else cleared
    // When sparseSize is 0 or more, the document is a sparse file of that
    // many bytes holding `sparsePieces` (zeros elsewhere; the file argument
    // of RunChecked is not used), with the host's saturating 32-bit Tell; the
    // Reads of one section then deliver at most kSparseReadBudget bytes, past
    // which they fail, so that a walk over gigabytes of zeros ends quickly.
    int64_t sparseSize = -1;
    std::vector<test::SparsePiece> sparsePieces;
};

// Bytes that the Reads of one section deliver from a sparse file.
constexpr uint64_t kSparseReadBudget = 256 * 1024;

struct CheckedRun {
    bool procAllocated = false;
    bool streamCreated = false;
    std::vector<VwStatus> openStatus;                 // one per open
    std::vector<std::vector<std::string>> properties; // rendered, per open
    uint64_t routineCalls = 0;                        // of the busiest section
    uint64_t ioCalls = 0;                             // of the busiest open
    int callsByOp[test::kIoOpCount] = {};             // HostIo calls of the whole run, by operation
    std::string violation;                            // empty when every check held
};

// The buffer capacity that option 112 of `setup` gives the reader.
uint32_t CapacityFor(const RunSetup& setup);

// Runs `file` as `setup` says. Sets (or clears) option 112 first, so
// concurrent runs must agree on it.
CheckedRun RunChecked(const std::string& file, const RunSetup& setup);

// The fuzz input layout: the first byte chooses the setup, the rest is the
// file. Bits 0-1: file type 1700, 1701, 1702 (unknown), or 3: 1700 as a
// sparse file near 4 GiB (below); bits 2-3: option 112 unset, 1 KB, 16 KB,
// or 0 with option 113 set (the only setup of a plain file that sets it);
// bit 4: 32-bit positioning (GetInfo query 24 fails); bit 5: the
// document is opened twice; bit 6: each section runs again from the state
// saved after its open; bit 7: the host's object moves after every Read.
RunSetup DecodeSetup(uint8_t selector);

// A sparse file's description after the setup byte: a flags byte (bit 0:
// option 113 set, as also by bits 2-3 at 3), the head's length h (16 bits, little-endian), a distance
// d (32 bits, little-endian), then the head's h bytes, placed at 0, and the
// tail, the remaining bytes, placed at 2^32 - d: below 4 GiB, across it, or
// (d = 0) just past it. Missing bytes count as 0 and an empty head or tail.
// EncodeSparse (fixtures.h) writes it.
void DecodeSparse(const uint8_t* data, size_t size, RunSetup& setup);

// Runs one fuzz input; aborts with a message on any violated check.
void RunFuzzInput(const uint8_t* data, size_t size);

} // namespace riffmeta::fuzz

#endif
