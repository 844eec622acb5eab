// What the fuzz targets share: a folder in memory for the file readers, a
// message sink that keeps the messages of one run, and the small RSA key of
// the hybrid-file targets. Header only: every fuzz/*.cpp is a target of its
// own, and the corpus maker (fuzz/tools) uses the same pieces.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/cipherfile.h"
#include "publickey/rsakey.h"
#include "report/messages.h"

namespace fuzz {

// Stops the run with a line that says which oracle failed; libFuzzer keeps
// the input that did it.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

// The window's cipher settings and a fixed passphrase.
inline constexpr std::int32_t rounds = 4;
inline constexpr std::int32_t mixpasses = 2;
inline constexpr std::int32_t halfblock = 65;
inline constexpr char passphrase[] = "fuzzing passphrase";
inline const std::uint8_t* key() { return reinterpret_cast<const std::uint8_t*>(passphrase); }
inline constexpr std::int32_t keylen = sizeof passphrase - 1;

// A folder of its own for this process, in memory where the system has one
// (/dev/shm), removed with its files when the process ends.
class Folder {
public:
    Folder()
    {
        for (const char* base : {static_cast<const char*>("/dev/shm"), static_cast<const char*>(std::getenv("TMPDIR")),
                                 static_cast<const char*>("/tmp")}) {
            if (!base || !*base)
                continue;
            std::string pattern = std::string(base) + "/quorvel-fuzz-XXXXXX";
            std::vector<char> buf(pattern.begin(), pattern.end());
            buf.push_back('\0');
            if (mkdtemp(buf.data())) {
                path_ = buf.data();
                return;
            }
        }
        fail("no folder for the files");
    }
    ~Folder()
    {
        clear();
        rmdir(path_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The names in the folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        if (DIR* d = opendir(path_.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

    void clear() const
    {
        for (const std::string& name : names())
            unlink(file(name).c_str());
    }

private:
    std::string path_;
};

// The one folder of the process.
inline const Folder& folder()
{
    static const Folder f;
    return f;
}

inline void writefile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot create a file in the folder");
    check(size == 0 || std::fwrite(data, 1, size, f) == size, "cannot write a file in the folder");
    check(std::fclose(f) == 0, "cannot close a file in the folder");
}

// The bytes of a file; false when it is not there.
inline bool readfile(const std::string& path, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + got);
    std::fclose(f);
    return true;
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A path in a caller buffer of the file services' size.
struct PathBuffer {
    explicit PathBuffer(const std::string& path)
    {
        check(path.size() < sizeof text, "path too long for the services");
        std::memcpy(text, path.c_str(), path.size() + 1);
    }
    char text[pathbuffersize] = {};
};

// Keeps the messages of a run (never shown: a fuzz run would drown in them).
class Messages {
public:
    Messages()
        : scope_([this](const wxString&, const wxString& text) { texts.push_back(text.utf8_string()); })
    {
    }
    std::vector<std::string> texts;

private:
    ScopedMessageSink scope_;
};

// The small RSA key of the hybrid-file targets, made once with GMP: two
// primes of 64 bits, e = 65537. Small, so that a run costs little more than
// the reader it tests.
struct Key {
    mpz_class p, q, n, e, d;
};

inline Key makekey()
{
    Key k;
    k.e = 65537;
    auto prime = [&](const char* start) {
        mpz_class p(start, 16);
        for (;;) {
            mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
            mpz_class g;
            const mpz_class pm1 = p - 1;
            mpz_gcd(g.get_mpz_t(), k.e.get_mpz_t(), pm1.get_mpz_t());
            if (g == 1)
                return p;
        }
    };
    k.p = prime("c3a5c85c97cb3127");
    k.q = prime("e8f1d9b2a4c6e0f3");
    k.n = k.p * k.q;
    const mpz_class phi = (k.p - 1) * (k.q - 1);
    mpz_invert(k.d.get_mpz_t(), k.e.get_mpz_t(), phi.get_mpz_t());
    return k;
}

// A longnumber of the value z.
inline void loadnum(LocalNum& n, const mpz_class& z)
{
    std::vector<std::uint8_t> bytes((mpz_sizeinbase(z.get_mpz_t(), 2) + 7) / 8 + 1, 0);
    std::size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, z.get_mpz_t());
    check(frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size())), "frombytes of a key number");
}

// The key records of the small key: a pair (state 2) and one from its
// primes (state 3).
struct Records {
    Records() : k(makekey())
    {
        loadnum(e, k.e);
        loadnum(n, k.n);
        loadnum(d, k.d);
        loadnum(p, k.p);
        loadnum(q, k.q);
        pair = std::make_unique<rsakey>(wxS("fuzz"), wxS("Fuzz Key"), 0, e, n, d);
        primes = std::make_unique<rsakey>(wxS("fuzz"), wxS("Fuzz Key"), 0, e, p, q, d);
        check(pair->state == 2 && primes->state == 3, "the fuzz key does not verify");
    }
    Key k;
    LocalNum e{8}, n{8}, d{8}, p{8}, q{8};
    std::unique_ptr<rsakey> pair, primes;
};

inline Records& records()
{
    static Records r;
    return r;
}

// The key header of a hybrid file read by the format's rule: "rsa:", white
// space, an optional '+', k in decimal (1 to `limit`), white space, ":".
// `end` is where the k key bytes begin. False when there is no such header.
struct KeyHeader {
    std::size_t k = 0, end = 0;
};

inline bool white(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool readkeyheader(const std::uint8_t* p, std::size_t size, std::size_t limit, KeyHeader& h)
{
    if (size < 4 || std::memcmp(p, "rsa:", 4) != 0)
        return false;
    std::size_t i = 4;
    while (i < size && white(p[i]))
        ++i;
    if (i < size && p[i] == '+')
        ++i;
    std::size_t k = 0;
    const std::size_t first = i;
    for (; i < size && p[i] >= '0' && p[i] <= '9'; ++i) {
        k = k * 10 + (p[i] - '0');
        if (k > limit)
            return false;
    }
    if (i == first || k < 1)
        return false;
    while (i < size && white(p[i]))
        ++i;
    if (i == size || p[i] != ':')
        return false;
    h = {k, i + 1};
    return true;
}

// A reader of one-line "LABEL DIGITS" texts (".sig", ".rsg") tried against
// the rule written again here: accepted exactly when the text is the label,
// one or more decimal digits and at most one line end; the digits behind the
// label given; a refusal leaves them untouched; no message either way. True
// when the reader accepted, with the digits in `digits`.
inline bool labelleddigits(const std::string& text, const std::string& label,
                           bool (*reader)(const std::string&, std::string&), std::string& digits)
{
    std::string body = text;
    if (body.ends_with("\r\n"))
        body.resize(body.size() - 2);
    else if (body.ends_with('\n'))
        body.resize(body.size() - 1);
    const bool form = body.starts_with(label) && body.size() > label.size() &&
                      body.find_first_not_of("0123456789", label.size()) == std::string::npos;

    Messages messages;
    digits = "untouched";
    const bool ok = reader(text, digits);
    check(ok == form, "accepted a text that is not a signature, or refused one that is");
    check(messages.texts.empty(), "the reader showed a message");
    if (!ok) {
        check(digits == "untouched", "a refusal changed the digits");
        return false;
    }
    check(digits == body.substr(label.size()), "not the digits behind the label");
    return true;
}

} // namespace fuzz
