#include "files/integrity.h"

#include <cstring>

const std::uint8_t tagmarker[tagmarkerlen] = {'Q', 'V', 't', '1'};

namespace {

// Separates the tag key from any other use of the passphrase.
const char tagdomain[] = "quorvel _c3 integrity tag, version 1";

} // namespace

FileTag::FileTag(const std::uint8_t* key, std::size_t keylen)
{
    if (sodium_init() < 0) {
        // Only the choice of the fastest code path failed; hashing works.
    }
    std::uint8_t tagkey[crypto_generichash_KEYBYTES];
    crypto_generichash(tagkey, sizeof tagkey, key, keylen, reinterpret_cast<const unsigned char*>(tagdomain),
                       sizeof tagdomain - 1);
    crypto_generichash_init(&state_, tagkey, sizeof tagkey, taglen);
    sodium_memzero(tagkey, sizeof tagkey);
}

FileTag::~FileTag()
{
    sodium_memzero(&state_, sizeof state_);
}

void FileTag::add(const std::uint8_t* data, std::size_t size)
{
    if (size > 0)
        crypto_generichash_update(&state_, data, size);
}

void FileTag::finish(std::uint8_t out[taglen])
{
    crypto_generichash_final(&state_, out, taglen);
}

bool sametag(const std::uint8_t a[taglen], const std::uint8_t b[taglen])
{
    return sodium_memcmp(a, b, taglen) == 0;
}
