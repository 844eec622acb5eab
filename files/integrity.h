// Integrity tags of enciphered files.
//
// The format leaves random filler between the header and the data of the
// first block; every reader skips it. A file written here puts, at the start
// of that filler, a 4-byte marker and a 16-byte tag: a keyed BLAKE2b-128 over
// the header text and every data byte, under a key derived from the
// passphrase. A reader that knows the marker can then tell a damaged file
// from a good one; every other reader deciphers the file as before. A file
// of any length below 10^19 bytes has at least 26 bytes of filler, so the 20
// always fit.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sodium.h>

inline constexpr std::size_t tagmarkerlen = 4;
inline constexpr std::size_t taglen = 16;
inline constexpr std::size_t tagfieldlen = tagmarkerlen + taglen;

// The marker as it stands in the deciphered first block.
extern const std::uint8_t tagmarker[tagmarkerlen];

// The tag of one file, fed with the header text and then the data in order.
class FileTag {
public:
    FileTag(const std::uint8_t* key, std::size_t keylen);
    ~FileTag();
    FileTag(const FileTag&) = delete;
    FileTag& operator=(const FileTag&) = delete;

    void add(const std::uint8_t* data, std::size_t size);
    // The tag of everything added; the state is spent afterwards.
    void finish(std::uint8_t out[taglen]);

private:
    crypto_generichash_state state_;
};

// Compares two tags in constant time.
bool sametag(const std::uint8_t a[taglen], const std::uint8_t b[taglen]);
